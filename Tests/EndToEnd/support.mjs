// What the end-to-end tests share: a real host on a home of its own, the real bridge, and the operator's commands.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdtemp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

const bin = process.env.TARVO_BIN;
assert.ok(bin, "TARVO_BIN names the directory of tarvo and tarvo-mcp");
export const bridgePath = join(bin, "tarvo-mcp");
const run = promisify(execFile);

export const staleSession = "TARVO session ended — restart this agent's session in TARVO, then reconnect.";

/** The environment of a client: nothing of ours that could lead the bridge elsewhere. */
export function environment(home, extra = {}) {
  const { TARVO_AGENT_HOME, TARVO_SESSION_ID, TARVO_SESSION_PROOF, ...rest } = process.env;
  return { ...rest, HOME: home, ...extra };
}

export async function until(condition, what, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const found = await condition();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`waited ${seconds} s for ${what}`);
}

/** The answer's object of a call through a client of the protocol; fails with the tool's own words when it refused. */
export async function done(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  assert.notEqual(result.isError, true, result.content[0].text);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

/** The words of a refusal; fails when the call went through. */
export async function refused(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, result.content[0].text);
  assert.equal(result.structuredContent, undefined);
  return result.content[0].text;
}

/** Whether the process still runs; one that ended and that nobody has reaped yet does not. */
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] !== "Z";
  } catch {
    return false;
  }
}

/** Process ids whose parent is this one. */
export async function childrenOf(pid) {
  const { stdout } = await run("ps", ["-o", "pid=", "--ppid", String(pid)]).catch(() => ({ stdout: "" }));
  return stdout.split("\n").map((line) => Number(line.trim())).filter(Boolean);
}

export class Host {
  static async start(options = {}) {
    const host = new Host();
    host.extra = options.environment ?? {};
    host.home = await mkdtemp(join(tmpdir(), "tarvo-e2e-"));
    await options.prepare?.(host);
    await host.start();
    return host;
  }

  get state() {
    return join(this.home, ".fennimark", "tarvo");
  }

  async start() {
    this.process = spawn(join(bin, "tarvo"), ["serve", "--home", this.home], {
      stdio: ["ignore", "pipe", "inherit"],
      env: environment(this.home, this.extra),
    });
    this.exit = new Promise((resolve) => this.process.once("exit", (code, signal) => resolve(code ?? signal)));
    const lines = createInterface({ input: this.process.stdout });
    const first = await Promise.race([new Promise((resolve) => lines.once("line", resolve)), this.exit]);
    assert.match(String(first), /^TARVO host ready on 127\.0\.0\.1 port \d+$/);
  }

  async kill() {
    this.process.kill("SIGKILL");
    await this.exit;
  }

  /** Ends it and leaves its home as it is. */
  async end() {
    this.process.kill("SIGTERM");
    return this.exit;
  }

  async stop() {
    const code = await this.end();
    await rm(this.home, { recursive: true, force: true });
    return code;
  }

  /** An operator's command; gives what it printed. */
  async tarvo(...words) {
    return this.tarvoWith({}, ...words);
  }

  /** The same with further variables in its environment. */
  async tarvoWith(extra, ...words) {
    const env = environment(this.home, extra);
    const { stdout } = await run(join(bin, "tarvo"), [...words, "--home", this.home], { env });
    return stdout;
  }

  async json(...words) {
    return JSON.parse(await this.tarvo(...words, "--json"));
  }

  /** Waits for a request to stand and decides it. */
  async decide(verb, tool) {
    const request = await until(
      async () => (await this.json("approvals")).find((r) => r.tool === tool && r.state === "pending"),
      `a request for ${tool}`,
    );
    await this.tarvo("approvals", verb, request.id);
    return request;
  }

  /** Agents made before the first start, each with a home of its own; gives their homes. */
  async makeAgents(...names) {
    const agents = names.map((name, i) => ({
      id: `0000000${i}-0000-4000-8000-000000000000`,
      name,
      homeSlug: name,
      autonomyMode: "auto",
    }));
    await mkdir(join(this.state, "roster"), { recursive: true });
    await writeFile(join(this.state, "roster", "agents.json"), JSON.stringify({ version: 1, agents }));
    return names.map((name) => join(this.state, "homes", name));
  }

  async credentials(home = this.home) {
    return JSON.parse(await readFile(join(home, ".fennimark", "tarvo", "mcp.local.json"), "utf8"));
  }
}

/** The bridge driven by hand: lines in, lines out. */
export class LineClient {
  constructor(home, extra = {}) {
    this.process = spawn(bridgePath, [], { stdio: ["pipe", "pipe", "pipe"], env: environment(home, extra) });
    this.exit = new Promise((resolve) => this.process.once("exit", (code, signal) => resolve(code ?? signal)));
    this.complaints = "";
    this.process.stderr.on("data", (data) => (this.complaints += data));
    // Writing to a bridge that is gone is some tests' purpose.
    this.process.stdin.on("error", () => {});
    this.lines = createInterface({ input: this.process.stdout })[Symbol.asyncIterator]();
  }

  send(text) {
    this.process.stdin.write(text);
  }

  async next() {
    const { value } = await this.lines.next();
    return value;
  }

  async ask(message) {
    this.send(JSON.stringify({ jsonrpc: "2.0", ...message }) + "\n");
    return JSON.parse(await this.next());
  }

  async call(name, args = {}, id = 1) {
    return this.ask({ id, method: "tools/call", params: { name, arguments: args } });
  }

  async end() {
    this.process.stdin.end();
    assert.equal(await this.exit, 0);
    assert.equal(this.complaints, "");
  }
}
