// Drives the bootstrap page in headless Chromium with a scripted fake of the shell's global object.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = path.resolve(here, "../../src-bootstrap");
const artifactsDir = path.resolve(here, "../artifacts");

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const UA = {
  mac: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)",
  darwin: "Zelto/0.0.1 CFNetwork/1410.0.3 Darwin/22.6.0",
  linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
  windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)",
  other: "Mozilla/5.0 (X11; FreeBSD amd64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
};

const TEXT = {
  checking: "Comprobando actualizaciones...",
  noApp: "Este instalador debe abrirse como app (no en navegador).",
  noKey: "Updater no configurado.",
  noManifest: "No se pudo comprobar el manifest del launcher.",
  noPlatform: "El servidor no tiene update publicado para esta plataforma macOS/Windows/Linux.",
  searching: "Buscando updates del launcher...",
  applied: "Update aplicado. Cierra y vuelve a abrir el launcher.",
  updated: "Launcher actualizado. Reinicia la app.",
  bootstrap:
    "Bootstrap en version 0.0.1. Si se queda aqui, instala una version nueva del launcher.",
  fallbackEvent: "Actualizando launcher...",
};

const ENTRY = { url: "https://moddata.test/launcher.app.tar.gz", signature: "c2lnbmF0dXJl" };
const NO_UPDATE = {
  configured: true,
  updateAvailable: false,
  updated: false,
  version: null,
  notes: null,
  message: "No hay updates del launcher",
};
const INSTALLED = {
  configured: true,
  updateAvailable: true,
  updated: true,
  version: "1.2.0",
  notes: null,
  message: "Launcher actualizado: reinicia la app",
};

const ok = (value) => ({ value });
const fail = (value) => ({ reject: true, value });
const macManifest = (platforms) => ({ version: "1.2.0", platforms });

let server;
let origin;
let manifestHits = 0;
let browser;

// The page files as the program embeds them, with the mod-data base pointing back at this server so
// that a request the page made on its own (instead of through the shell) would be seen.
function startServer() {
  const types = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript" };
  server = http.createServer((req, res) => {
    const name = new URL(req.url, "http://x").pathname;
    if (name === "/moddata/launcher-manifest.json") manifestHits += 1;
    if (!["/index.html", "/style.css", "/app.js"].includes(name)) {
      res.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(path.join(pageDir, name.slice(1)), "utf8");
    body = body.replaceAll("@MOD_DATA_BASE@", origin);
    res.writeHead(200, { "content-type": `${types[path.extname(name)]}; charset=utf-8` }).end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      origin = `http://127.0.0.1:${server.address().port}`;
      resolve();
    });
  });
}

// Runs before the page's scripts. `shape` says where the invoke function sits on the global object,
// `listenMode` how the event subscription behaves. Every call stays pending until the test answers it.
function installFake({ shape, listenMode }) {
  if (shape === "none") return;
  const fake = { calls: [], pending: [], listens: [], handlers: [], nextId: 1 };
  window.__fake = fake;
  const makeInvoke = (via) =>
    function invoke(cmd, args) {
      const call = { cmd, via };
      if (arguments.length > 1) call.args = args;
      fake.calls.push(call);
      return new Promise((resolve, reject) => fake.pending.push({ cmd, resolve, reject }));
    };
  const listen = (name, handler) => {
    fake.listens.push(name);
    if (listenMode === "throw") throw new Error("listen refused");
    if (listenMode === "reject") return Promise.reject(new Error("listen refused"));
    fake.handlers.push({ name, handler });
    if (listenMode === "pending") return new Promise(() => {});
    return Promise.resolve(() => {});
  };
  const api = { app: {}, window: {}, event: { listen } };
  if (listenMode === "absent") delete api.event;
  if (shape === "core" || shape === "core+own") api.core = { invoke: makeInvoke("core") };
  if (shape === "own" || shape === "core+own") api.invoke = makeInvoke("own");
  if (shape === "ipc") api.ipc = { invoke: makeInvoke("ipc") };
  window.__ZELTO__ = api;
}

async function openPage({ ua = UA.mac, shape = "core", listenMode = "ok" } = {}) {
  const context = await browser.newContext({ userAgent: ua, viewport: { width: 720, height: 420 } });
  const page = await context.newPage();
  await page.addInitScript(installFake, { shape, listenMode });
  await page.goto(`${origin}/index.html`, { waitUntil: "load" });
  return { page, close: () => context.close() };
}

async function answer(page, cmd, outcome) {
  await page.waitForFunction((c) => window.__fake.pending.some((p) => p.cmd === c), cmd);
  await page.evaluate(
    ([c, o]) => {
      const i = window.__fake.pending.findIndex((p) => p.cmd === c);
      const [p] = window.__fake.pending.splice(i, 1);
      if (o.reject) p.reject(o.value);
      else p.resolve(o.value);
    },
    [cmd, outcome]
  );
}

// Sends one "launcher-update-progress" event to every subscribed handler; `undefined` sends an
// event without a payload.
async function emit(page, payload) {
  await page.evaluate((p) => {
    for (const { name, handler } of window.__fake.handlers) {
      const event = { event: name, id: window.__fake.nextId++ };
      if (p !== undefined) event.payload = p;
      handler(event);
    }
  }, payload);
}

const shown = (page) =>
  page.evaluate(() => ({
    status: document.getElementById("status").textContent,
    percent: document.getElementById("percent").textContent,
    width: document.getElementById("barFill").style.width,
  }));

const calls = (page) => page.evaluate(() => window.__fake.calls);

async function waitForStatus(page, text) {
  await page.waitForFunction((t) => document.getElementById("status").textContent === t, text);
}

// Answers the commands in order, then waits for the pass to settle on the expected status.
async function runPass(page, answers, status) {
  for (const [cmd, outcome] of answers) await answer(page, cmd, outcome);
  await waitForStatus(page, status);
  return shown(page);
}

describe("bootstrap page", () => {
  before(async () => {
    await startServer();
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
    });
  });

  after(async () => {
    if (browser) await browser.close();
    await new Promise((resolve) => server.close(resolve));
  });

  it("has the card with its initial texts", async () => {
    const { page, close } = await openPage({ shape: "none" });
    try {
      const doc = await page.evaluate(() => {
        const main = document.querySelector("body > main.boot");
        return {
          lang: document.documentElement.lang,
          title: document.title,
          children: [...main.children].map((e) => [e.tagName, e.id, e.className]),
          fillParent: document.getElementById("barFill").parentElement.className,
          hint: document.querySelector(".hint").textContent,
          heading: document.querySelector(".title").textContent,
          lastInBody: document.body.lastElementChild.getAttribute("src"),
        };
      });
      assert.deepEqual(doc, {
        lang: "es",
        title: "Orvik Launcher",
        children: [
          ["H1", "", "title"],
          ["P", "status", "status"],
          ["DIV", "", "bar"],
          ["P", "percent", "percent"],
          ["P", "", "hint"],
        ],
        fillParent: "bar",
        hint: "Este instalador es ligero y se actualiza solo.",
        heading: "Orvik Launcher",
        lastInBody: "./app.js",
      });
    } finally {
      await close();
    }
  });

  it("outside the application shows the app text and calls nothing", async () => {
    const { page, close } = await openPage({ shape: "none" });
    try {
      await waitForStatus(page, TEXT.noApp);
      assert.deepEqual(await shown(page), { status: TEXT.noApp, percent: "0%", width: "0%" });
      assert.equal(await page.evaluate(() => typeof window.__fake), "undefined");
      assert.equal(manifestHits, 0);
    } finally {
      await close();
    }
  });

  const stops = [
    {
      name: "updater_configured answers false",
      answers: [["updater_configured", ok(false)]],
      status: TEXT.noKey,
    },
    {
      name: "updater_configured rejects",
      answers: [["updater_configured", fail("no key")]],
      status: TEXT.noKey,
    },
    {
      name: "fetch_json rejects",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", fail("HTTP 404 Not Found")],
      ],
      status: TEXT.noManifest,
    },
    {
      name: "fetch_json answers null",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(null)],
      ],
      status: TEXT.noManifest,
    },
    {
      name: "only linux-x86_64 on a Mac",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(macManifest({ "linux-x86_64": ENTRY }))],
      ],
      status: TEXT.noPlatform,
    },
    {
      name: "only darwin-x86_64-app on a Mac",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(macManifest({ "darwin-x86_64-app": ENTRY }))],
      ],
      status: TEXT.noPlatform,
    },
    {
      name: "top-level url and signature without platforms",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok({ version: "1.2.0", ...ENTRY })],
      ],
      status: TEXT.noPlatform,
    },
    ...[null, false, 0, ""].map((entry) => ({
      name: `darwin-x86_64 entry ${JSON.stringify(entry)}`,
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(macManifest({ "darwin-x86_64": entry }))],
      ],
      status: TEXT.noPlatform,
    })),
    {
      name: "update_launcher rejects with a text",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY }))],
        ["update_launcher", fail("Could not fetch a valid release JSON from the remote")],
      ],
      status: "Error actualizando: Could not fetch a valid release JSON from the remote",
    },
    {
      name: "update_launcher rejects with null",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY }))],
        ["update_launcher", fail(null)],
      ],
      status: "Error actualizando: Error desconocido",
    },
    {
      name: "update_launcher rejects with nothing",
      answers: [
        ["updater_configured", ok(true)],
        ["fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY }))],
        ["update_launcher", fail(undefined)],
      ],
      status: "Error actualizando: Error desconocido",
    },
  ];

  for (const c of stops) {
    it(`stops at 0% when ${c.name}`, async () => {
      const { page, close } = await openPage();
      try {
        assert.deepEqual(await runPass(page, c.answers, c.status), {
          status: c.status,
          percent: "0%",
          width: "0%",
        });
        const made = (await calls(page)).map((call) => call.cmd);
        assert.deepEqual(made, c.answers.map(([cmd]) => cmd));
      } finally {
        await close();
      }
    });
  }

  const endings = [
    { name: "an installed update", result: INSTALLED, status: TEXT.updated },
    { name: "no newer version", result: NO_UPDATE, status: TEXT.bootstrap },
    { name: "an answer of null", result: null, status: TEXT.bootstrap },
  ];

  for (const c of endings) {
    it(`ends at 100% after ${c.name}`, async () => {
      const { page, close } = await openPage();
      try {
        const result = await runPass(
          page,
          [
            ["updater_configured", ok(true)],
            ["fetch_json", ok(macManifest({ "darwin-aarch64": {} }))],
            ["update_launcher", ok(c.result)],
          ],
          c.status
        );
        assert.deepEqual(result, { status: c.status, percent: "100%", width: "100%" });
      } finally {
        await close();
      }
    });
  }

  it("calls the three commands with their exact arguments", async () => {
    const { page, close } = await openPage();
    try {
      await runPass(
        page,
        [
          ["updater_configured", ok(true)],
          ["fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY }))],
          ["update_launcher", ok(NO_UPDATE)],
        ],
        TEXT.bootstrap
      );
      assert.deepEqual(await calls(page), [
        { cmd: "updater_configured", via: "core" },
        {
          cmd: "fetch_json",
          via: "core",
          args: { url: `${origin}/moddata/launcher-manifest.json`, timeoutMs: 8000 },
        },
        { cmd: "update_launcher", via: "core" },
      ]);
      assert.deepEqual(await page.evaluate(() => window.__fake.listens), [
        "launcher-update-progress",
      ]);
      assert.equal(manifestHits, 0, "the page fetched the manifest itself");
    } finally {
      await close();
    }
  });

  const platforms = [
    { ua: UA.mac, key: "darwin-aarch64", accepted: true },
    { ua: UA.mac, key: "darwin-x86_64", accepted: true },
    { ua: UA.darwin, key: "darwin-x86_64", accepted: true },
    { ua: UA.mac, key: "windows-x86_64", accepted: false },
    { ua: UA.linux, key: "linux-x86_64", accepted: true },
    { ua: UA.linux, key: "darwin-x86_64", accepted: false },
    { ua: UA.windows, key: "windows-x86_64", accepted: true },
    { ua: UA.windows, key: "linux-x86_64", accepted: false },
    { ua: `${UA.windows} Linux`, key: "linux-x86_64", accepted: false },
    { ua: UA.other, key: "windows-x86_64", accepted: true },
  ];

  for (const c of platforms) {
    const verdict = c.accepted ? "accepts" : "refuses";
    it(`${verdict} a lone ${c.key} entry for "${c.ua}"`, async () => {
      const { page, close } = await openPage({ ua: c.ua });
      try {
        await answer(page, "updater_configured", ok(true));
        await answer(page, "fetch_json", ok(macManifest({ [c.key]: ENTRY })));
        if (c.accepted) {
          await page.waitForFunction(() =>
            window.__fake.pending.some((p) => p.cmd === "update_launcher")
          );
          assert.deepEqual(await shown(page), {
            status: TEXT.searching,
            percent: "8%",
            width: "8%",
          });
        } else {
          await waitForStatus(page, TEXT.noPlatform);
          assert.ok(!(await calls(page)).some((call) => call.cmd === "update_launcher"));
        }
      } finally {
        await close();
      }
    });
  }

  it("follows the progress events while update_launcher runs", async () => {
    const { page, close } = await openPage();
    try {
      await answer(page, "updater_configured", ok(true));
      await answer(page, "fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY })));
      await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === "update_launcher"));
      assert.deepEqual(await shown(page), { status: TEXT.searching, percent: "8%", width: "8%" });

      const events = [
        // [payload, width, percent, status]
        [{ stage: "check", progress: 5, message: "Buscando update del launcher" }, "5%", "5%", "Buscando update del launcher"],
        [{ stage: "download", progress: 15, message: "Descargando launcher 1.2.0" }, "15%", "15%", "Descargando launcher 1.2.0"],
        [{ stage: "download", progress: 42.6, message: "Descargando update del launcher" }, "42.6%", "43%", "Descargando update del launcher"],
        [{ stage: "download", progress: null, message: "Descargando update del launcher" }, "0%", "0%", "Descargando update del launcher"],
        [{ stage: "download", progress: 120, message: "" }, "100%", "100%", TEXT.fallbackEvent],
        [{ stage: "download", progress: -3 }, "0%", "0%", TEXT.fallbackEvent],
        [{ stage: "install", progress: 95, message: "Instalando update del launcher" }, "95%", "95%", "Instalando update del launcher"],
        [undefined, "0%", "0%", TEXT.fallbackEvent],
        [null, "0%", "0%", TEXT.fallbackEvent],
        [{ stage: "done", progress: 100, message: "Launcher actualizado" }, "100%", "100%", TEXT.applied],
        [{ stage: "done", progress: 5, message: "Launcher actualizado" }, "100%", "100%", TEXT.applied],
      ];
      for (const [payload, width, percent, status] of events) {
        await emit(page, payload);
        assert.deepEqual(await shown(page), { status, percent, width }, JSON.stringify(payload));
      }

      await answer(page, "update_launcher", ok(NO_UPDATE));
      await waitForStatus(page, TEXT.bootstrap);
      assert.deepEqual(await shown(page), {
        status: TEXT.bootstrap,
        percent: "100%",
        width: "100%",
      });
    } finally {
      await close();
    }
  });

  it("drops the bar to 0% when the update fails after progress", async () => {
    const { page, close } = await openPage();
    try {
      await answer(page, "updater_configured", ok(true));
      await answer(page, "fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY })));
      await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === "update_launcher"));
      await emit(page, { stage: "install", progress: 95, message: "Instalando update del launcher" });
      const status = "Error actualizando: invalid updater binary format";
      const result = await runPass(page, [["update_launcher", fail("invalid updater binary format")]], status);
      assert.deepEqual(result, { status, percent: "0%", width: "0%" });
    } finally {
      await close();
    }
  });

  const subscriptions = [
    { listenMode: "reject", name: "a rejected subscription" },
    { listenMode: "throw", name: "a subscription that throws" },
    { listenMode: "pending", name: "a subscription that never completes" },
    { listenMode: "absent", name: "no event module" },
  ];

  for (const c of subscriptions) {
    it(`runs the whole pass with ${c.name}`, async () => {
      const { page, close } = await openPage({ listenMode: c.listenMode });
      try {
        const result = await runPass(
          page,
          [
            ["updater_configured", ok(true)],
            ["fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY }))],
            ["update_launcher", ok(INSTALLED)],
          ],
          TEXT.updated
        );
        assert.deepEqual(result, { status: TEXT.updated, percent: "100%", width: "100%" });
      } finally {
        await close();
      }
    });
  }

  const shapes = [
    { shape: "core", via: "core" },
    { shape: "own", via: "own" },
    { shape: "ipc", via: "ipc" },
    { shape: "core+own", via: "core" },
  ];

  for (const c of shapes) {
    it(`takes invoke from "${c.shape}"`, async () => {
      const { page, close } = await openPage({ shape: c.shape });
      try {
        await runPass(page, [["updater_configured", ok(false)]], TEXT.noKey);
        assert.deepEqual(await calls(page), [{ cmd: "updater_configured", via: c.via }]);
      } finally {
        await close();
      }
    });
  }

  it("writes a screenshot of the page during a download", async () => {
    const { page, close } = await openPage();
    try {
      await answer(page, "updater_configured", ok(true));
      await answer(page, "fetch_json", ok(macManifest({ "darwin-x86_64": ENTRY })));
      await page.waitForFunction(() => window.__fake.pending.some((p) => p.cmd === "update_launcher"));
      await emit(page, { stage: "download", progress: 42.6, message: "Descargando update del launcher" });
      fs.mkdirSync(artifactsDir, { recursive: true });
      const file = path.join(artifactsDir, "bootstrap-page.png");
      await page.screenshot({ path: file, animations: "disabled" });
      assert.ok(fs.statSync(file).size > 0);
    } finally {
      await close();
    }
  });
});
