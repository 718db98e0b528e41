// A person joins an agent's terminal from a terminal of their own: a real pseudo-terminal around the real command.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { environment, Host, LineClient, until } from "./support.mjs";

const tarvo = join(process.env.TARVO_BIN, "tarvo");

let host;
let driver;
before(async () => {
  let homes;
  host = await Host.start({ prepare: async (made) => (homes = await made.makeAgents("Ada")) });
  driver = join(host.home, "driver.py");
  // Runs a command in a pseudo-terminal: what comes in is typed, what it shows goes out. The terminal's settings before and
  // after, and the exit status, come last.
  await writeFile(
    driver,
    `
import fcntl, os, pty, select, signal, struct, sys, termios
parent, child = pty.openpty()
fcntl.ioctl(parent, termios.TIOCSWINSZ, struct.pack("HHHH", 33, 101, 0, 0))
before = termios.tcgetattr(child)
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(child, termios.TIOCSCTTY, 0)
    for number in (0, 1, 2): os.dup2(child, number)
    os.execv(sys.argv[1], sys.argv[1:])
os.write(1, b"PID %d\\n" % pid)
def resized(*_):
    fcntl.ioctl(parent, termios.TIOCSWINSZ, struct.pack("HHHH", 44, 111, 0, 0))
signal.signal(signal.SIGUSR1, resized)
watched = [0, parent]
status = None
while status is None:
    ready, _, _ = select.select(watched, [], [], 0.05)
    if 0 in ready:
        typed = os.read(0, 4096)
        if typed: os.write(parent, typed)
        else: watched.remove(0)
    if parent in ready: os.write(1, os.read(parent, 65536))
    ended, code = os.waitpid(pid, os.WNOHANG)
    if ended: status = os.waitstatus_to_exitcode(code)
while select.select([parent], [], [], 0.2)[0]: os.write(1, os.read(parent, 65536))
print("RESTORED" if termios.tcgetattr(child) == before else "CHANGED", "STATUS", status, flush=True)
`,
  );
  await opened(homes[0]);
});
after(() => host.stop());

async function opened(home) {
  const agent = new LineClient(home);
  try {
    await agent.call("session_create", { title: "Work" });
  } finally {
    agent.process.kill();
  }
}

/** tarvo attach in a pseudo-terminal of its own. */
class Person {
  constructor(t, ...words) {
    this.process = spawn("python3", [driver, tarvo, "attach", ...words, "--home", host.home], {
      stdio: ["pipe", "pipe", "inherit"],
      env: environment(host.home),
    });
    this.process.stdin.on("error", () => {});
    this.shown = "";
    this.process.stdout.on("data", (data) => (this.shown += data));
    this.exit = new Promise((resolve) => this.process.once("exit", resolve));
    t.after(() => this.process.kill("SIGKILL"));
  }

  type(text) {
    this.process.stdin.write(text);
  }

  async sees(text) {
    await until(() => this.shown.includes(text), `${text} in ${JSON.stringify(this.shown.slice(-2000))}`);
  }

  /** How it ended: the exit status of tarvo, once the terminal is as it was. */
  async leaves() {
    await this.exit;
    const [, restored, status] = this.shown.match(/(RESTORED|CHANGED) STATUS (-?\d+)/);
    assert.equal(restored, "RESTORED");
    return Number(status);
  }

  get command() {
    return Number(this.shown.match(/PID (\d+)/)[1]);
  }
}

test("a person joins, types, resizes, leaves, and finds it all again", async (t) => {
  const person = new Person(t, "Work");
  await person.sees("Ctrl-] leaves it");
  person.type("stty size; echo first-$((40 + 2))\r");
  await person.sees("first-42");
  await person.sees("33 101");
  person.process.kill("SIGUSR1");
  await until(async () => {
    person.type("stty size\r");
    await new Promise((resolve) => setTimeout(resolve, 100));
    return person.shown.includes("44 111");
  }, "the new size");
  // What is typed before the chord counts; what is typed in the session's own raw programs is theirs.
  person.type("echo second-$((40 + 3))\r");
  await person.sees("second-43");
  person.type("\x1d");
  assert.equal(await person.leaves(), 0);
  assert.match(person.shown, /Left the session; it goes on/);

  const again = new Person(t, (await host.json("status")).panes[0].id.slice(0, 6));
  await again.sees("second-43");
  // As a terminal sends the chord once a program in the session has asked it to tell keys apart.
  again.type("\x1b[93;5u");
  assert.equal(await again.leaves(), 0);
});

test("a signal ends it and says which", async (t) => {
  const person = new Person(t, "Work");
  await person.sees("Ctrl-] leaves it");
  process.kill(person.command, "SIGTERM");
  assert.equal(await person.leaves(), 128 + 15);
  assert.match(person.shown, /Left: ended by Terminated/);
});

test("nobody joins or sets the window from inside an agent's session, nor without a terminal", async (t) => {
  const person = new Person(t, "Work");
  await person.sees("Ctrl-] leaves it");
  person.type(`${tarvo} attach Work --home ${host.home}; echo refused-$((40 + 2))\r`);
  await person.sees("refused-42");
  assert.match(person.shown, /not from inside an agent's terminal session/);
  person.type(`${tarvo} window open --home ${host.home}; echo unset-$((40 + 2))\r`);
  await person.sees("unset-42");
  // Neither from a process that has left its session, its environment and its parent, nor in the name of one that is gone.
  const answers = join(host.home, "answers");
  const away = join(host.home, "away.py");
  await writeFile(
    away,
    `
import os, socket, sys, time
os.chdir(sys.argv[1])
peer = socket.socket(socket.AF_UNIX)
peer.connect("operator.sock")
if os.fork(): os._exit(0)
time.sleep(0.3)
body = b'{"operation":"window.open"}'
peer.sendall(b"POST /operator HTTP/1.1\\r\\nHost: o\\r\\nConnection: close\\r\\nContent-Length: %d\\r\\n\\r\\n" % len(body) + body)
open(sys.argv[2], "ab").write(peer.recv(65536) + b"\\n")
`,
  );
  person.type(`setsid env -i sh -c '(sleep 0.3; ${tarvo} window open --home ${host.home} >>${answers} 2>&1) &' </dev/null\r`);
  person.type(`python3 ${away} ${host.state} ${answers}\r`);
  await until(async () => (await readFile(answers, "utf8").catch(() => "")).split("Decisions are a person's").length === 3, "two refusals");
  assert.equal((await host.json("window")).isOpen, false);
  person.type("\x1d");
  assert.equal(await person.leaves(), 0);
  await assert.rejects(host.tarvo("attach", "Work"), (error) => error.code === 1 && /from a terminal/.test(error.stderr));
});

test("the window is opened, put behind and closed by its commands", async () => {
  const { name } = (await host.json("status")).workspaces[0];
  assert.match(await host.tarvo("window"), /is not open/);
  await host.tarvo("window", "open", name);
  assert.match(await host.tarvo("window"), /in front and shows workspace[^]*Work +terminal/);
  await host.tarvo("window", "background");
  assert.match(await host.tarvo("window"), /in the background/);
  await host.tarvo("window", "close");
  await assert.rejects(host.tarvo("window", "key"), /is not open/);
});

test("the end of the host, and of the session, are told", async (t) => {
  const person = new Person(t, "Work");
  await person.sees("Ctrl-] leaves it");
  await host.end();
  assert.equal(await person.leaves(), 0);
  assert.match(person.shown, /The host has stopped\./);
  await host.start();
  await opened(join(host.state, "homes", "Ada"));
  const other = new Person(t, "Work");
  await other.sees("Ctrl-] leaves it");
  await host.kill();
  assert.equal(await other.leaves(), 1);
  assert.match(other.shown, /The host is gone\./);
  await host.start();
  await opened(join(host.state, "homes", "Ada"));
  const last = new Person(t, "Work");
  await last.sees("Ctrl-] leaves it");
  last.type("exit\r");
  assert.equal(await last.leaves(), 0);
  assert.match(last.shown, /The session has ended\./);
});
