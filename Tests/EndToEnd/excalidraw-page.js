// What the browser runs: Excalidraw opens the scene as a person's file, and draws it.

import { exportToSvg, loadFromBlob } from "@excalidraw/excalidraw";

const tell = (opened) => fetch("/opened", { method: "POST", body: JSON.stringify(opened) });

async function open() {
  const { elements, appState, files } = await loadFromBlob(await (await fetch("/scene")).blob(), null, null);
  const draw = (shown) => exportToSvg({ elements: shown, appState, files, skipInliningFonts: true });
  // Each by itself: what shows nothing does not hide behind the others.
  const blank = [];
  for (const element of elements) {
    const drawing = await draw([element]);
    if (!drawing.querySelector(element.type === "text" ? "text" : "path, rect.frame, g rect, text")) blank.push(element.id);
  }
  return { elements, blank, words: (await draw(elements)).textContent };
}

open().then(tell, (error) => tell({ error: error.stack }));
