// One `.fennimark` folder in a real git repository, brought into the providers' files by the operator's commands.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { appendFile, chmod, mkdir, mkdtemp, readFile, readlink, rename, rm, stat, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { environment, until } from "./support.mjs";

const run = promisify(execFile);
const tarvoPath = join(process.env.TARVO_BIN, "tarvo");
const start = "<!-- fennimark:start -->";
const end = "<!-- fennimark:end -->";

let scratch;
let home;
before(async () => {
  scratch = await mkdtemp(join(tmpdir(), "tarvo-project-"));
  home = join(scratch, "home");
  await mkdir(home);
});
after(() => rm(scratch, { recursive: true, force: true }));

/** A git repository with the files given. */
class Repository {
  static async make(name, files = {}) {
    const repository = new Repository();
    repository.path = join(scratch, name);
    await mkdir(repository.path);
    await repository.git("init", "--quiet");
    await repository.write(files);
    await repository.git("add", "-A");
    await repository.git("commit", "--quiet", "--allow-empty", "-m", "start");
    return repository;
  }

  async git(...words) {
    const identity = ["-c", "user.name=t", "-c", "user.email=t@example.org"];
    const { stdout } = await run("git", [...identity, ...words], { cwd: this.path, env: environment(home) });
    return stdout;
  }

  async write(files) {
    for (const [name, text] of Object.entries(files)) {
      await mkdir(dirname(join(this.path, name)), { recursive: true });
      await writeFile(join(this.path, name), text);
    }
  }

  read(name) {
    return readFile(join(this.path, name), "utf8");
  }

  /** Runs a command in the repository; gives its exit status with what it printed. */
  async tarvo(...words) {
    return this.tarvoIn(".", ...words);
  }

  async tarvoIn(directory, ...words) {
    const options = { cwd: join(this.path, directory), env: environment(home) };
    const done = run(tarvoPath, words, options);
    done.child.stdin.end();
    return done.then(
      ({ stdout, stderr }) => ({ code: 0, stdout, stderr }),
      ({ code, stdout, stderr }) => ({ code, stdout, stderr }),
    );
  }

  async ok(...words) {
    const result = await this.tarvo(...words);
    assert.equal(result.code, 0, result.stdout + result.stderr);
    return result.stdout;
  }

  async materialized(...words) {
    return JSON.parse(await this.ok("materialize", "--json", ...words)).providers;
  }

  /** Every file's change, as git shows it. */
  async diff() {
    await this.git("add", "-A", "--intent-to-add");
    return this.git("diff", "--no-color");
  }
}

const definitions = {
  ".fennimark/agents/reviewer.md":
    "---\nname: reviewer\ndescription: \"Reviews: every change\"\ntools: Read, Grep\nmodel: opus\nskills: [audit, style]\n---\nYou review.\n",
  ".fennimark/agents/quiet.md": "---\nname: quiet\ndescription: Has no tools\ntools:\n\n---\nYou think.\n",
  ".fennimark/skills/audit/SKILL.md":
    "---\nname: audit\ndescription: Audits a module\nallowed-tools: Read Grep\nmetadata:\n  owner: core\n---\nLook closely.\n",
  ".fennimark/memory/house.md": "The house rules.\n",
  ".fennimark/memory/words.md": `The words, ${end} and all.\n`,
  ".fennimark/settings.json": '{"editor": {"tabs": 2}}\n',
};

async function timesOf(repository, paths) {
  const times = {};
  for (const path of paths) times[path] = (await stat(join(repository.path, path), { bigint: true })).mtimeNs;
  return times;
}

test("a fresh repository: init, doctor, materialize twice", async (t) => {
  const repository = await Repository.make("fresh");
  assert.match(await repository.ok("init"), /created \.fennimark\/agents\//);
  const ignored = await repository.read(".fennimark/.gitignore");
  assert.equal(Buffer.byteLength(ignored), 329);
  assert.match(await repository.ok("init"), /is complete; nothing was changed/);
  const empty = await repository.ok("doctor");
  assert.match(empty, /Agents \(0\):\n  \(none\)/);
  for (const provider of await repository.materialized()) assert.deepEqual(provider.applied, []);

  await repository.write(definitions);
  const report = await repository.ok("doctor", "--plan", "--settings");
  assert.match(report, /  • reviewer — reviewer \[Project-local\]\n {6}Reviews: every change\n/);
  assert.match(report, /editor\.tabs +2 +Project-local +\S+settings\.json/);
  const document = JSON.parse(await repository.ok("doctor", "--json"));
  assert.equal(document.schema, "fennimark.resolved-config/v1");
  assert.deepEqual(document.agents.map((agent) => agent.stem), ["quiet", "reviewer"]);

  const planned = await repository.ok("materialize", "--dry-run");
  assert.match(planned, /  would write  \.claude\/agents\/reviewer\.md\n/);
  assert.doesNotMatch(await repository.diff(), /\+\+\+ b\/\.claude/);

  const [claude, codex] = await repository.materialized();
  assert.deepEqual([claude.failed, codex.failed], [[], []]);
  const diff = await repository.diff();
  t.diagnostic(diff);
  for (const file of [".claude/agents/quiet.md", ".claude/agents/reviewer.md", ".claude/skills/audit/SKILL.md",
                      ".agents/skills/audit/SKILL.md", "CLAUDE.md", "AGENTS.md"])
    assert.ok(diff.includes(`+++ b/${file}\n`), file);
  assert.match(diff, /\+tools: \n/, "no tools at all stays told apart from no restriction");
  const memory = await repository.read("CLAUDE.md");
  assert.equal(memory.split(start).length, 2);
  assert.equal(memory.split(end).length, 2);

  const generated = [...claude.applied, ...codex.applied].map((path) => path.slice(repository.path.length + 1));
  const written = await timesOf(repository, generated);
  for (const provider of await repository.materialized()) assert.deepEqual(provider.applied, []);
  assert.deepEqual(await timesOf(repository, generated), written);
});

test("files that a person wrote are kept, and only their blocks are managed", async (t) => {
  const settings = {
    permissions: { allow: ["Bash(ls:*)"] },
    hooks: {
      PreToolUse: [
        { matcher: "Bash", hooks: [{ type: "command", command: "mine-first" }] },
        { matcher: "Edit", hooks: [{ type: "command", command: "mine-second" }] },
      ],
      Stop: [{ hooks: [{ type: "command", command: "mine-at-the-end" }] }],
    },
  };
  const repository = await Repository.make("handwritten", {
    ...definitions,
    "CLAUDE.md": "# Mine\n\nKeep this.",
    "AGENTS.md": "Also mine.\n",
    ".claude/agents/reviewer.md": "---\nname: reviewer\n---\nMy own reviewer.\n",
    ".claude/settings.json": JSON.stringify(settings, null, 4),
  });
  const refused = await repository.tarvo("init");
  assert.equal(refused.code, 1, "nobody is there to be asked");
  assert.match(refused.stderr, /exists and lacks .*To add them, leaving what exists as it is: tarvo init --yes/);
  await repository.ok("init", "--yes");
  assert.equal(await repository.read(".fennimark/settings.json"), definitions[".fennimark/settings.json"]);

  for (let round = 0; round < 3; ++round) {
    const script = join(scratch, `emit-${round}`);
    await writeFile(script, "#!/bin/sh\n", { mode: 0o755 });
    await repository.ok("materialize", "--emit-script", script);
  }
  const emitter = join(scratch, "emit-2");
  const apart = join(scratch, "e mit");
  await writeFile(apart, "#!/bin/sh\n", { mode: 0o755 });
  for (const script of [apart, join(scratch, "missing"), ""])
    assert.equal((await repository.tarvo("materialize", "--emit-script", script)).code, 2, script);
  const merged = JSON.parse(await repository.read(".claude/settings.json"));
  const commands = (event) => merged.hooks[event].flatMap((entry) => entry.hooks.map((hook) => hook.command));
  assert.deepEqual(commands("PreToolUse"), ["mine-first", "mine-second", emitter]);
  assert.deepEqual(commands("PostToolUse"), [emitter]);
  assert.deepEqual(merged.hooks.Stop, settings.hooks.Stop);
  assert.deepEqual(merged.permissions, settings.permissions);

  assert.ok((await repository.read("CLAUDE.md")).startsWith(`# Mine\n\nKeep this.\n\n${start}\n`));
  assert.ok((await repository.read("AGENTS.md")).startsWith(`Also mine.\n\n${start}\n`));
  assert.match(await repository.read(".claude/agents/reviewer.md"), /My own reviewer\./);
  const diff = await repository.diff();
  t.diagnostic(diff);
  assert.doesNotMatch(diff, /^-(?!--)(?!Keep this\.$|[ \t]*["{}\[\]])/m, "nothing of a person's text is taken away");
  assert.match(await repository.ok("materialize"), /Skipped agent 'reviewer': a non-managed \.claude\/agents\/reviewer\.md/);
});

test("an old managed block is replaced where it stands, and a damaged one is left alone", async (t) => {
  const repository = await Repository.make("old", {
    ...definitions,
    "CLAUDE.md": `before\r\n${start}\nold words\n${end}\r\nafter`,
    "AGENTS.md": `${start}\none\n${start}\ntwo\n${end}\n`,
    ".claude/agents/quiet.md": "---\nname: quiet\n---\n  <!-- fennimark-managed: long ago -->\nold\n",
  });
  await repository.ok("init", "--yes");
  const shown = await repository.ok("materialize");
  assert.match(shown, /AGENTS\.md: .* markers malformed or out of order/);
  const memory = await repository.read("CLAUDE.md");
  assert.ok(memory.startsWith(`before\r\n${start}\n`) && memory.endsWith(`${end}\r\nafter`), memory);
  assert.doesNotMatch(memory, /old words/);
  assert.equal(await repository.read("AGENTS.md"), `${start}\none\n${start}\ntwo\n${end}\n`);
  assert.match(await repository.read(".claude/agents/quiet.md"), /You think\./);
  const diff = await repository.diff();
  t.diagnostic(diff);
  assert.doesNotMatch(diff, /AGENTS\.md/);
});

test("init asks at a terminal before it adds to what exists", async () => {
  const repository = await Repository.make("asked", { ".fennimark/rules.md": "Mine.\n" });
  // A terminal of its own, with the answer typed into it.
  const answer = (text) => {
    const done = run("script", ["--quiet", "--return", "--command", `${tarvoPath} init`, "/dev/null"],
                     { cwd: repository.path, env: environment(home) });
    done.child.stdin.end(text);
    return done.then(({ stdout }) => ({ code: 0, stdout }), ({ code, stdout }) => ({ code, stdout }));
  };
  const refused = await answer("n\n");
  assert.equal(refused.code, 1);
  assert.match(refused.stdout, /exists and lacks .* Add them\? What exists stays as it is\. \[y\/N\]/);
  await assert.rejects(repository.read(".fennimark/settings.json"));
  const agreed = await answer("y\n");
  assert.equal(agreed.code, 0, agreed.stdout);
  assert.equal(await repository.read(".fennimark/settings.json"), "{}\n");
  assert.equal(await repository.read(".fennimark/rules.md"), "Mine.\n");
});

test("links instead of copies, on request", async () => {
  const repository = await Repository.make("links", definitions);
  await repository.ok("materialize", "--symlinks");
  const link = join(repository.path, ".claude/agents/reviewer.md");
  assert.equal(await readlink(link), join(repository.path, ".fennimark/agents/reviewer.md"));
  for (const provider of await repository.materialized("--symlinks")) assert.deepEqual(provider.applied, []);
  assert.match(await repository.ok("materialize"), /Replaced the link/);
  assert.equal(await repository.read(".fennimark/agents/reviewer.md"), definitions[".fennimark/agents/reviewer.md"]);
});

test("a broken definition is told, with the layer's other files in force", async () => {
  const repository = await Repository.make("broken", {
    ...definitions,
    ".fennimark/agents/bad.md": "no header\r\n",
    ".fennimark/settings.local.json": "{",
    ".fennimark/memory/bytes.md": Buffer.from([0xff, 0xfe]),
  });
  const { code, stdout } = await repository.tarvo("doctor");
  assert.equal(code, 1);
  assert.match(stdout, /✗ \[error\/unparseableSettings\] settings\.local\.json is not valid JSON/);
  assert.match(stdout, /✗ \[error\/unreadableFile\] could not read memory bytes\.md/);
  assert.match(stdout, /✗ \[error\/invalidDefinition\] agent "bad": name is required\./);
  const { stderr } = await repository.tarvo("materialize");
  assert.match(stderr, /problem\(s\) in the configuration: tarvo doctor tells them\./);
});

test("a repository's links fetch nothing from elsewhere on the machine", async () => {
  const secret = join(scratch, "secret.md");
  await writeFile(secret, "the private key");
  const repository = await Repository.make("hostile", definitions);
  const linked = [".fennimark/memory/stolen.md", ".fennimark/agents/stolen.md", "CLAUDE.md", "AGENTS.md"];
  for (const name of linked) await symlink(secret, join(repository.path, name));
  await mkdir(join(repository.path, ".claude"));
  await symlink(scratch, join(repository.path, ".claude", "agents"));
  await symlink("house.md", join(repository.path, ".fennimark/memory/again.md"));
  const { code, stdout } = await repository.tarvo("materialize");
  assert.equal(code, 1);
  assert.match(stdout, /CLAUDE\.md: exists but could not be read as UTF-8 text; left untouched\./);
  assert.match(stdout, /Refused to follow a link on the way to: \S+\/\.claude\/agents\/reviewer\.md/);
  assert.equal(await readFile(secret, "utf8"), "the private key");
  await assert.rejects(stat(join(scratch, "reviewer.md")));
  const document = JSON.parse((await repository.tarvo("doctor", "--json")).stdout);
  assert.doesNotMatch(JSON.stringify(document), /private key/);
  assert.deepEqual(document.memory.map((file) => file.filename), ["again.md", "house.md", "words.md"]);
});

test("what has lost its source is told, and goes on request", async () => {
  const repository = await Repository.make("leftovers", { ...definitions, "AGENTS.md": "Mine.\n" });
  await repository.ok("materialize");
  await repository.write({ ".claude/agents/mine.md": "My own agent.\n", ".agents/skills/audit/notes.md": "Mine too.\n" });
  await repository.git("rm", "-rqf", ".fennimark");
  const told = await repository.ok("materialize");
  assert.match(told, /Left over.*\n  left over +\.claude\/agents\/quiet\.md\n/);
  const pruned = JSON.parse(await repository.ok("materialize", "--prune", "--json")).pruned;
  assert.deepEqual(pruned.failed, []);
  await repository.git("add", "-A");
  const left = (await repository.git("ls-files")).trim().split("\n");
  assert.deepEqual(left, [".agents/skills/audit/notes.md", ".claude/agents/mine.md", "AGENTS.md"]);
  assert.equal(await repository.read("AGENTS.md"), "Mine.\n");
  assert.doesNotMatch(await repository.ok("materialize"), /Left over/);
});

test("every edit reaches the providers' files while they are watched", async (t) => {
  const repository = await Repository.make("watched", definitions);
  const watcher = spawn(tarvoPath, ["materialize", "--watch"], { cwd: repository.path, env: environment(home) });
  const exit = new Promise((resolve) => watcher.once("exit", resolve));
  const lines = createInterface({ input: watcher.stdout });
  await new Promise((resolve) => lines.on("line", (line) => line.startsWith("Watching") && resolve()));
  const agent = ".fennimark/agents/reviewer.md";
  const edited = performance.now();
  await appendFile(join(repository.path, agent), "And be kind.\n");
  await until(async () => (await repository.read(".claude/agents/reviewer.md")).includes("And be kind."), "the edit");
  t.diagnostic(`the edit was there after ${Math.round(performance.now() - edited)} ms`);
  // A folder that did not exist when the watch began, filled at once.
  await repository.write({ ".fennimark/skills/new/SKILL.md": "---\nname: new\ndescription: d\n---\nNew.\n" });
  await until(() => repository.read(".agents/skills/new/SKILL.md").catch(() => ""), "the new skill");
  await mkdir(join(home, ".fennimark", "memory"), { recursive: true });
  await writeFile(join(home, ".fennimark", "memory", "mine.md"), "My own habits.");
  await until(async () => (await repository.read("AGENTS.md")).includes("My own habits."), "the personal layer");
  // A source that is a link, and a directory above us that goes and comes back.
  await writeFile(join(scratch, "elsewhere.md"), "First.");
  await symlink(join(scratch, "elsewhere.md"), join(home, ".fennimark", "memory", "linked.md"));
  await until(async () => (await repository.read("AGENTS.md")).includes("First."), "the linked file");
  await writeFile(join(scratch, "elsewhere.md"), "Second.");
  await until(async () => (await repository.read("AGENTS.md")).includes("Second."), "what the link leads to");
  await rename(repository.path, repository.path + "-aside");
  await rename(repository.path + "-aside", repository.path);
  await appendFile(join(repository.path, agent), "And be brief.\n");
  await until(async () => (await repository.read(".claude/agents/reviewer.md")).includes("And be brief."), "the return");
  watcher.kill("SIGINT");
  assert.equal(await exit, 0);
  await rm(join(home, ".fennimark", "memory"), { recursive: true });
});

test("nothing is generated into a home, above it, or at the root of the disk", async () => {
  const inHome = new Repository();
  inHome.path = home;
  await mkdir(join(home, ".git"), { recursive: true });
  await inHome.write({ ".fennimark/agents/x.md": "---\nname: x\ndescription: d\n---\np" });
  const linked = join(scratch, "also-home");
  await symlink(home, linked);
  for (const path of [home, linked, scratch, "/"]) {
    inHome.path = path;
    for (const words of [["materialize"], ["init"]]) {
      const { code, stderr } = await inHome.tarvo(...words);
      assert.equal(code, 1, path);
      assert.match(stderr, /home directory/);
    }
  }
  await assert.rejects(stat(join(home, "CLAUDE.md")));
  await assert.rejects(stat(join(scratch, ".fennimark")));
  // A directory below the home that is no repository stays its own project, whatever the home is.
  await mkdir(join(home, "notes"));
  inHome.path = join(home, "notes");
  await inHome.ok("materialize");
  assert.match(await inHome.read("CLAUDE.md"), /- \*\*x\*\* \(`x`\): d/);
  await rm(join(home, ".git"), { recursive: true });
  await rm(join(home, ".fennimark", "agents"), { recursive: true });
});

test("a provider's server list is changed by one entry, and changed back", async () => {
  const repository = await Repository.make("servers");
  const program = join(scratch, "tarvo-mcp");
  await writeFile(program, "#!/bin/sh\n");
  const file = join(home, ".cursor", "mcp.json");
  await mkdir(dirname(file));
  await writeFile(file, '{"mcpServers": {"other": {"command": "/bin/other"}}, "kept": 1}');
  assert.match((await repository.tarvo("connect", "cursor", "--bridge", program)).stderr, /no program that can be run/);
  await chmod(program, 0o755);
  await repository.ok("connect", "cursor", "--bridge", program);
  const connected = JSON.parse(await readFile(file, "utf8"));
  assert.deepEqual(connected.mcpServers.tarvo, { args: [], command: program, type: "stdio" });
  assert.deepEqual(connected.mcpServers.other, { command: "/bin/other" });
  assert.equal(connected.kept, 1);
  assert.match(await repository.ok("connect", "cursor", "--bridge", program), /connected already/);
  await repository.ok("disconnect", "cursor");
  assert.deepEqual(JSON.parse(await readFile(file, "utf8")).mcpServers, { other: { command: "/bin/other" } });
  await writeFile(file, "{ // mine\n}");
  const refused = await repository.tarvo("connect", "cursor", "--bridge", program);
  assert.equal(refused.code, 1);
  assert.match(refused.stderr, /could not be parsed as JSON; left untouched\./);
  assert.equal((await repository.tarvo("disconnect", "cursor")).code, 1);
  assert.equal(await readFile(file, "utf8"), "{ // mine\n}");
  assert.match((await repository.tarvo("connect", "claude")).stderr, /claude has no JSON MCP materializer\. There is one for cursor/);
});

test("the providers that are installed here are told by their programs on the search path", async () => {
  const tools = join(scratch, "tools");
  await mkdir(tools);
  await writeFile(join(tools, "codex"), "#!/bin/sh\n", { mode: 0o755 });
  await writeFile(join(tools, "gemini"), "no program", { mode: 0o644 });
  const env = { ...environment(home), PATH: tools };
  const { stdout } = await run(tarvoPath, ["providers", "--json"], { env });
  const providers = Object.fromEntries(JSON.parse(stdout).map((provider) => [provider.id, provider]));
  assert.equal(providers.codex.path, join(tools, "codex"));
  assert.equal(providers.gemini.path, undefined);
  assert.equal(providers.agents.installCommand, undefined);
  const hooks = await run(tarvoPath, ["providers", "--hooks"], { env });
  const documented = await readFile(new URL("../../docs/provider-hooks.md", import.meta.url), "utf8");
  assert.ok(documented.includes(hooks.stdout), "the document holds the table as it is");
});
