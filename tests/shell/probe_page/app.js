// Drives the shell from inside the page and reports each check to the probe program.
const api = window.__ZELTO__;
const invoke = (cmd, args) => api.core.invoke(cmd, args);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const enc = (v) => JSON.stringify(v);

async function report(name, ok, detail) {
  await invoke("probe_report", { name, ok: !!ok, detail: detail === undefined ? "" : String(detail) });
}

// Runs `fn`; a throw or rejection is a failure of that check.
async function check(name, fn) {
  try {
    const r = await fn();
    await report(name, r === true, r === true ? "" : enc(r));
  } catch (e) {
    await report(name, false, "threw " + enc(e && e.stack ? e.stack : e));
  }
}

async function rejection(promise) {
  try {
    return { answered: await promise };
  } catch (e) {
    return { rejected: e };
  }
}

async function expectRejection(promise, text) {
  const r = await rejection(promise);
  return typeof r.rejected === "string" && r.rejected.includes(text) ? true : r;
}

async function waitFor(cond, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await cond()) return true;
    await sleep(50);
  }
  return false;
}

async function bridge(port) {
  await check("global object has every module", () => {
    const want = ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
      "webviewWindow", "window", "updater"];
    const missing = want.filter((m) => !(m in api));
    return missing.length === 0 ? true : { missing };
  });
  await check("page served from the own origin with its style sheet", () => {
    const bg = getComputedStyle(document.body).backgroundColor;
    return location.origin === "zelto://localhost" && bg === "rgb(5, 7, 15)" ? true : { origin: location.origin, bg };
  });
  await check("inline program command answers", async () => {
    const p = await invoke("get_profile");
    return p !== null && typeof p === "object" ? true : p;
  });
  await check("program command rejection is the text", () =>
    expectRejection(invoke("save_profile", {}), "missing required key profile"));
  await check("unknown name is rejected as not found", () =>
    expectRejection(invoke("no_such_command", {}), "command no_such_command not found"));
  await check("unknown shell module is rejected as not found", () =>
    expectRejection(invoke("nosuch:thing", {}), "command nosuch:thing not found"));
  await check("bytes reach the handler unchanged", async () => {
    const small = await invoke("probe_bytes", new Uint8Array([0, 1, 127, 128, 255]));
    const big = new Uint8Array(70001).map((_, i) => (i * 7) & 255);
    const fromBuffer = await invoke("probe_bytes", big.buffer);
    const view = await invoke("probe_bytes", new Uint8Array(big.buffer, 3, 4));
    let sum = 0;
    for (const b of big) sum = (sum + b) % 65521;
    const want = { small: "00017f80ff", big: `70001:${sum}`, view: "151c232a" };
    const got = { small, big: fromBuffer, view };
    return enc(got) === enc(want) ? true : got;
  });
  await check("bytes to a program command are refused", () =>
    expectRejection(invoke("save_profile", new Uint8Array([1, 2, 3])), "bytes payload"));

  await check("task answers from a worker after its events", async () => {
    const seen = [];
    const unlisten = await api.event.listen("probe-progress", (e) => seen.push(e));
    const answer = await invoke("probe_task", { count: 3 });
    const shape = seen.every((e) => e.event === "probe-progress" && typeof e.id === "number");
    const payloads = seen.map((e) => e.payload.n);
    await unlisten();
    const again = await invoke("probe_task", { count: 2 });
    await sleep(200);
    const ok = answer === "done" && again === "done" && shape && enc(payloads) === "[0,1,2]" && seen.length === 3;
    return ok ? true : { answer, again, seen };
  });
  await check("events from the page reach the named window only", async () => {
    const got = [];
    await api.event.listen("page-event", (e) => got.push(e.payload));
    await api.event.emit("page-event", { a: 1 });
    await api.event.emitTo("main", "page-event", "to-main");
    await api.event.emitTo({ label: "main" }, "page-event", null);
    await api.event.emitTo("elsewhere", "page-event", "lost");
    await waitFor(() => got.length >= 3, 30000);
    await sleep(100);
    return enc(got) === enc([{ a: 1 }, "to-main", null]) ? true : got;
  });

  await check("window setter outside the grant is refused", () =>
    expectRejection(invoke("window:set_title", { title: "changed" }), "command window:set_title not allowed"));
  await check("granted window queries answer", async () => {
    const got = {
      size: await api.window.innerSize(),
      resizable: await api.window.isResizable(),
      title: await api.window.title(),
      minimized: await api.window.isMinimized(),
      windows: await api.window.getAllWindows(),
      views: await api.webview.getAllWebviews(),
    };
    const want = {
      size: { height: 420, width: 720 }, resizable: false, title: "Zelto Launcher", minimized: false,
      windows: ["main"], views: [{ label: "main", windowLabel: "main" }],
    };
    return enc(got) === enc(want) ? true : got;
  });
  await check("every window and webview question gets its own kind of answer", async () => {
    const keys = (v, want) => v !== null && typeof v === "object" && enc(Object.keys(v).sort()) === enc(want);
    const size = (v) => keys(v, ["height", "width"]);
    const position = (v) => keys(v, ["x", "y"]);
    const monitor = (v) => keys(v, ["name", "position", "scaleFactor", "size"]) && size(v.size) && position(v.position);
    const is = (want) => (v) => enc(v) === enc(want);
    // Module -> function -> [arguments, test of the answer]; the window's fixed 720 x 420 tells
    // its size apart from the others.
    const want = {
      window: {
        availableMonitors: [{}, (v) => Array.isArray(v) && v.length > 0 && v.every(monitor)],
        currentMonitor: [{}, monitor],
        cursorPosition: [{}, position],
        getAllWindows: [{}, is(["main"])],
        innerPosition: [{}, position],
        innerSize: [{}, is({ height: 420, width: 720 })],
        internalToggleMaximize: [{}, is(null)],
        isAlwaysOnTop: [{}, is(false)],
        isClosable: [{}, is(true)],
        isDecorated: [{}, is(true)],
        isEnabled: [{}, is(true)],
        isFocused: [{}, (v) => typeof v === "boolean"],
        isFullscreen: [{}, is(false)],
        isMaximizable: [{}, is(true)],
        isMaximized: [{}, is(false)],
        isMinimizable: [{}, is(true)],
        isMinimized: [{}, is(false)],
        isResizable: [{}, is(false)],
        isVisible: [{}, is(true)],
        monitorFromPoint: [{ x: 1, y: 1 }, monitor],
        outerPosition: [{}, position],
        outerSize: [{}, size],
        primaryMonitor: [{}, monitor],
        scaleFactor: [{}, (v) => typeof v === "number" && v >= 1],
        theme: [{}, (v) => v === "light" || v === "dark"],
        title: [{}, is("Zelto Launcher")],
      },
      webview: {
        getAllWebviews: [{}, is([{ label: "main", windowLabel: "main" }])],
        internalToggleDevtools: [{}, is(null)],
        webviewPosition: [{}, position],
        webviewSize: [{}, size],
      },
    };
    const wrong = {};
    for (const [module, functions] of Object.entries(want)) {
      const offered = Object.keys(api[module]).filter((f) => f !== "getCurrent");
      if (enc(offered.sort()) !== enc(Object.keys(functions).sort())) wrong[module] = offered;
      for (const [f, [args, test]] of Object.entries(functions)) {
        const r = await rejection(api[module][f](args));
        if (!("answered" in r) || !test(r.answered)) wrong[`${module}.${f}`] = r;
      }
    }
    return Object.keys(wrong).length === 0 ? true : wrong;
  });
  await check("granted app and path commands answer", async () => {
    const got = [
      await api.app.version(), await api.app.name(), await api.app.bundleType(),
      await api.path.join({ paths: ["a", "b", "../c"] }), await api.path.basename({ path: "/x/y.txt", ext: ".txt" }),
    ];
    return enc(got) === enc(["0.0.1", "Zelto Launcher", "app", "a/c", "y"]) ? true : got;
  });
  await check("updater check without endpoints", () =>
    expectRejection(api.updater.check(), "Updater does not have any endpoints set."));
  await check("granted menu command is not supported here", () =>
    expectRejection(api.menu.new(), "menu:new is not supported on this platform"));

  await check("foreign iframe, navigation and new window are refused", async () => {
    const frame = document.createElement("iframe");
    frame.src = `http://127.0.0.1:${port}/frame.html`;
    document.body.appendChild(frame);
    const opened = window.open(`http://127.0.0.1:${port}/popup.html`);
    const link = document.createElement("a");
    link.href = `http://127.0.0.1:${port}/outside.html`;
    document.body.appendChild(link);
    link.click();
    location.href = `http://127.0.0.1:${port}/top.html`;
    await sleep(1500);
    return opened === null && location.origin === "zelto://localhost" ? true : { opened: String(opened) };
  });
}

async function otherWindow() {
  await check("program commands stay callable", async () => typeof (await invoke("get_profile")) === "object");
  await check("granted commands are refused in another window", async () => {
    const a = await rejection(api.window.innerSize());
    const b = await rejection(api.event.listen("x", () => {}));
    const ok = [a, b].every((r) => typeof r.rejected === "string" && r.rejected.includes("window \"secondary\""));
    return ok ? true : { a, b };
  });
}

async function minimize() {
  const state = async () => ({ maximized: await api.window.isMaximized(), minimized: await api.window.isMinimized() });
  await check("a maximized window is maximized, not minimized", async () => {
    // Asked again until it holds, as a loaded display can lose a request.
    let asked = 0;
    await waitFor(async () => {
      if (await invoke("probe_maximize")) asked++;
      return (await state()).maximized;
    }, 30000);
    const got = await state();
    return got.maximized && !got.minimized ? true : { ...got, asked };
  });
  await check("unmaximized, the window is back to its size", async () => {
    await invoke("probe_unmaximize");
    const back = async () => {
      const size = await api.window.innerSize();
      return !(await api.window.isMaximized()) && size.width === 720 && size.height === 420;
    };
    return (await waitFor(back, 30000)) ? true : { ...(await state()), size: await api.window.innerSize() };
  });
  await check("minimize the window labelled main", async () => {
    await invoke("probe_minimize");
    return (await waitFor(() => api.window.isMinimized(), 30000)) ? true : "still not minimized";
  });
  await check("a minimized window is minimized, not maximized", async () => {
    const got = await state();
    return got.minimized && !got.maximized ? true : got;
  });
}

window.addEventListener("load", async () => {
  if (!api) {
    document.title = "no-bridge";
    return;
  }
  const { scenario, port } = await invoke("probe_scenario");
  if (scenario === "bridge") await bridge(port);
  if (scenario === "other-window") await otherWindow();
  if (scenario === "minimize") await minimize();
  document.getElementById("status").textContent = "done";
  await invoke("probe_finish");
});
