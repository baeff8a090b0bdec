window.addEventListener("load", () => {
  const api = window.__ZELTO__;
  const status = document.getElementById("status");
  if (!api) {
    status.textContent = "Este instalador debe abrirse como app (no en navegador).";
    return;
  }
  api.event.listen("launcher-update-progress", (e) => {
    status.textContent = (e.payload && e.payload.message) || "";
  });
  api.core.invoke("updater_configured").then(
    (ok) => { if (!ok) status.textContent = "Updater no configurado."; },
    () => { status.textContent = "Updater no configurado."; });
});
