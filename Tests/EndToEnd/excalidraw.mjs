// Excalidraw itself, in a real browser: what it makes of a scene file of ours.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";

const page = '<!doctype html><script type="module" src="/page.js"></script>';

async function bundle() {
  const made = await build({
    entryPoints: [fileURLToPath(new URL("excalidraw-page.js", import.meta.url))],
    bundle: true,
    format: "esm",
    write: false,
    define: { "process.env.NODE_ENV": '"production"' },
  });
  return made.outputFiles[0].text;
}

/**
 * Opens the scene file. Gives the elements as Excalidraw has them then, the ids of those that it draws nothing for,
 * and all words in its drawing.
 */
export async function openInExcalidraw(path) {
  const served = { "/": ["text/html", page], "/page.js": ["text/javascript", await bundle()], "/scene": ["application/json", await readFile(path)] };
  let tell;
  const told = new Promise((resolve) => (tell = resolve));
  const server = createServer(async (request, response) => {
    if (request.method === "POST") {
      let body = "";
      for await (const part of request.setEncoding("utf8")) body += part;
      response.end();
      return tell(JSON.parse(body));
    }
    const [type, content] = served[request.url] ?? [];
    response.writeHead(content ? 200 : 404, { "content-type": type ?? "text/plain", connection: "close" }).end(content);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const profile = await mkdtemp(join(tmpdir(), "tarvo-excalidraw-"));
  const browser = spawn(
    "chromium",
    ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", `--user-data-dir=${profile}`, `http://127.0.0.1:${server.address().port}/`],
    { stdio: "ignore" },
  );
  const ended = new Promise((resolve) => {
    browser.once("error", (error) => resolve({ error: `chromium: ${error.message}` }));
    browser.once("exit", (code, signal) => resolve({ error: `chromium ended with ${code ?? signal}` }));
  });
  try {
    const opened = await Promise.race([told, ended]);
    assert.equal(opened.error, undefined);
    return opened;
  } finally {
    browser.kill();
    await ended;
    server.close();
    server.closeAllConnections();
    await rm(profile, { recursive: true, force: true, maxRetries: 5 });
  }
}
