const LAUNCHER_VERSION = "0.0.1";
const LAUNCHER_MANIFEST_URL = "@MOD_DATA_BASE@/moddata/launcher-manifest.json";

let invoke = null;
let listen = null;

function setProgress(value, message) {
  let n = Number(value);
  if (Number.isNaN(n)) n = 0;
  n = Math.min(100, Math.max(0, n));
  document.getElementById("barFill").style.width = `${n}%`;
  document.getElementById("percent").textContent = `${Math.round(n)}%`;
  if (typeof message === "string" && message.length > 0) {
    document.getElementById("status").textContent = message;
  }
}

function wireUpdaterEvents() {
  if (!listen) return;
  // Not awaited: the first commands go out while the subscription completes.
  // Without it the pass still runs, only without progress updates.
  try {
    Promise.resolve(
      listen("launcher-update-progress", (event) => {
        const payload = (event && event.payload) || {};
        setProgress(payload.progress ?? 0, payload.message || "Actualizando launcher...");
        if (payload.stage === "done") {
          setProgress(100, "Update aplicado. Cierra y vuelve a abrir el launcher.");
        }
      })
    ).catch(() => {});
  } catch {
    // same as a rejected subscription
  }
}

function detectPlatformCandidates() {
  const ua = navigator.userAgent || "";
  if (ua.includes("Windows")) return ["windows-x86_64"];
  if (ua.includes("Mac") || ua.includes("Darwin")) return ["darwin-aarch64", "darwin-x86_64"];
  if (ua.includes("Linux")) return ["linux-x86_64"];
  return ["windows-x86_64"];
}

async function checkManifestSupportsPlatform() {
  let manifest = null;
  try {
    manifest = await invoke("fetch_json", { url: LAUNCHER_MANIFEST_URL, timeoutMs: 8000 });
  } catch {
    manifest = null;
  }
  if (!manifest) {
    setProgress(0, "No se pudo comprobar el manifest del launcher.");
    return false;
  }
  const platforms = manifest.platforms || {};
  if (!detectPlatformCandidates().some((key) => platforms[key])) {
    setProgress(0, "El servidor no tiene update publicado para esta plataforma macOS/Windows/Linux.");
    return false;
  }
  return true;
}

async function run() {
  setProgress(4, "Comprobando actualizaciones...");
  if (!invoke) {
    setProgress(0, "Este instalador debe abrirse como app (no en navegador).");
    return;
  }
  wireUpdaterEvents();

  let configured = false;
  try {
    configured = await invoke("updater_configured");
  } catch {
    configured = false;
  }
  if (!configured) {
    setProgress(0, "Updater no configurado.");
    return;
  }

  if (!(await checkManifestSupportsPlatform())) return;

  setProgress(8, "Buscando updates del launcher...");
  let result;
  try {
    result = await invoke("update_launcher");
  } catch (err) {
    const text = err == null ? "Error desconocido" : String(err);
    setProgress(0, `Error actualizando: ${text}`);
    return;
  }
  if (result && result.updated) {
    setProgress(100, "Launcher actualizado. Reinicia la app.");
    return;
  }
  setProgress(
    100,
    `Bootstrap en version ${LAUNCHER_VERSION}. Si se queda aqui, instala una version nueva del launcher.`
  );
}

window.addEventListener("load", () => {
  const api = window.__ZELTO__;
  invoke = (api && ((api.core && api.core.invoke) || api.invoke || (api.ipc && api.ipc.invoke))) || null;
  listen = (api && api.event && api.event.listen) || null;
  run();
});
