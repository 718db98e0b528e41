// The operator's commands on worktrees, in real repositories, beside a host that runs and without one.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { access, mkdir, mkdtemp, readFile, realpath, rm, symlink, utimes, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { environment, Host, LineClient } from "./support.mjs";

const run = promisify(execFile);
const tarvoPath = join(process.env.TARVO_BIN, "tarvo");

let scratch;
before(async () => {
  scratch = await realpath(await mkdtemp(join(tmpdir(), "tarvo-worktrees-")));
});
after(() => rm(scratch, { recursive: true, force: true }));

const exists = (path) => access(path).then(() => true, () => false);

class Repository {
  static async make(name, home = join(scratch, "home")) {
    const repository = new Repository();
    repository.home = home;
    repository.path = join(scratch, name);
    await mkdir(home, { recursive: true });
    await mkdir(repository.path);
    await repository.git("init", "--quiet", "-b", "main");
    await writeFile(join(repository.path, ".gitignore"), "*.env\n");
    await repository.git("add", "-A");
    await repository.git("commit", "--quiet", "-m", "start");
    return repository;
  }

  async git(...words) {
    const identity = ["-c", "user.name=t", "-c", "user.email=t@example.org"];
    const { stdout } = await run("git", [...identity, ...words], { cwd: this.path, env: environment(this.home) });
    return stdout;
  }

  /** Runs `tarvo worktree ...` in a directory of the repository; gives its exit status with what it printed. */
  async in(directory, ...words) {
    const extra = { GIT_DIR: "/nowhere", ...this.extra };
    const options = { cwd: join(this.path, directory), env: environment(this.home, extra) };
    const done = run(tarvoPath, ["worktree", ...words], options);
    done.child.stdin.end();
    return done.then(
      ({ stdout, stderr }) => ({ code: 0, stdout, stderr }),
      ({ code, stdout, stderr }) => ({ code, stdout, stderr }),
    );
  }

  async ok(...words) {
    const result = await this.in(".", ...words);
    assert.equal(result.code, 0, result.stdout + result.stderr);
    return result.stdout;
  }

  async json(...words) {
    return JSON.parse(await this.ok(...words, "--json"));
  }

  worktree(name) {
    return join(this.path, ".fennimark", "worktrees", name);
  }
}

test("a worktree from its making to its end", async () => {
  const repository = await Repository.make("whole");
  await writeFile(join(repository.path, "a.env"), "KEY=1\n");
  await mkdir(join(repository.path, ".fennimark"));
  await writeFile(join(repository.path, ".fennimark", "worktree-include"), "*.env\n");
  assert.match(await repository.ok("create", "fix login"), /worktrees\/fix-login on branch worktree-fix-login/);
  const place = repository.worktree("fix-login");
  assert.equal(await readFile(join(place, "a.env"), "utf8"), "KEY=1\n");
  const made = await repository.json("create", "two");
  assert.deepEqual(made.copiedFiles, ["a.env"]);
  assert.equal(made.baseSource, "localBranch");

  // From within a worktree the repository is the same one.
  const listed = JSON.parse((await repository.in(".fennimark/worktrees/two", "list", "--json")).stdout);
  assert.deepEqual(listed.map((each) => [each.isMainCheckout, each.branch]),
    [[true, "main"], [false, "worktree-fix-login"], [false, "worktree-two"]]);

  await writeFile(join(place, "new.txt"), "work");
  const [, status] = await repository.json("status");
  assert.deepEqual(status.losses, ["1 untracked files: new.txt", "1 ignored files or directories"]);

  const refused = await repository.in(".", "remove", "fix-login", "--yes");
  assert.equal(refused.code, 1);
  assert.match(refused.stdout, /1 untracked files: new\.txt/);
  assert.match(refused.stderr, /With --force that is lost/);
  assert.match((await repository.in(".", "remove", "fix-login", "--force")).stderr, /the same with --yes/);
  assert.ok(await exists(join(place, "new.txt")));

  await repository.ok("lock", "fix-login", "--reason", "mine");
  assert.match((await repository.in(".", "remove", place, "--force", "--yes")).stderr, /it is locked/);
  assert.ok(await exists(join(place, "new.txt")));
  await repository.ok("unlock", "fix-login");
  repository.extra = { TARVO_SESSION_ID: "C0FFEE00-0000-4000-8000-000000000000" };
  assert.match((await repository.in(".", "remove", place, "--force", "--yes")).stderr, /a person's to discard/);
  repository.extra = {};
  assert.ok(await exists(join(place, "new.txt")));
  assert.match(await repository.ok("remove", place, "--force", "--yes"), /Its branch worktree-fix-login stays/);
  assert.equal(await exists(place), false);

  // One stands in it.
  assert.match((await repository.in(".fennimark/worktrees/two", "remove", "two", "--yes")).stderr, /you stand in it/);
  assert.match(await repository.ok("remove", "two", "--yes"), /removed/);
});

test("a worktree that a program runs in stays, even when forced", async () => {
  const repository = await Repository.make("busy");
  await repository.ok("create", "w");
  const place = repository.worktree("w");
  await utimes(place, 1e6, 1e6);
  const program = spawn("sleep", ["600"], { cwd: place, stdio: "ignore" });
  try {
    const { stderr } = await repository.in(".", "remove", "w", "--force", "--yes");
    assert.match(stderr, new RegExp(`a program runs in it: sleep \\(process ${program.pid}\\)`));
    assert.match((await repository.json("sweep")).pending[0].why.join(), /a program runs in it: sleep/);
    assert.ok(await exists(place));
  } finally {
    program.kill();
    await new Promise((resolve) => program.once("exit", resolve));
  }
  assert.deepEqual((await repository.json("sweep")).removed, [place]);
});

test("a sweep takes what is old and empty, and only tells of the rest", async () => {
  const repository = await Repository.make("sweep");
  for (const name of ["old", "young", "work"]) await repository.ok("create", name);
  await writeFile(join(repository.worktree("work"), "new.txt"), "work");
  for (const name of ["old", "work"]) await utimes(repository.worktree(name), 1e6, 1e6);
  assert.match(await repository.ok("sweep", "--dry-run"), /would remove .*\/old\n/);
  assert.ok(await exists(repository.worktree("old")));
  const swept = await repository.json("sweep");
  assert.deepEqual(swept.removed, [repository.worktree("old")]);
  assert.deepEqual(swept.retainedWithinPeriod, [repository.worktree("young")]);
  assert.deepEqual(swept.pending.map((each) => [each.worktree.path, each.reason]), [[repository.worktree("work"), 2]]);
  assert.match(swept.pending[0].why.join(), /untracked files: new\.txt/);
  assert.ok(await exists(join(repository.worktree("work"), "new.txt")));
  assert.match(await repository.ok("sweep"), /yours to decide .*\/work\n {2}1 untracked/);
});

test("what is no worktree of the repository is left alone", async () => {
  const repository = await Repository.make("main");
  const stranger = await Repository.make("stranger");
  await symlink(repository.path, join(scratch, "alias"));
  for (const path of [".", repository.path, join(scratch, "alias"), stranger.path, "..", "nothing"]) {
    const { code } = await repository.in(".", "remove", "--force", "--yes", path);
    assert.equal(code, 1, path);
  }
  assert.ok(await exists(join(repository.path, ".git", "HEAD")));
  assert.ok(await exists(join(stranger.path, ".git", "HEAD")));
  const outside = await run(tarvoPath, ["worktree", "list"], { cwd: "/", env: environment(repository.home) }).catch((e) => e);
  assert.match(outside.stderr, /not a working tree of a git repository/);
});

test("the worktrees of a submodule are its own", async () => {
  const library = await Repository.make("library");
  const repository = await Repository.make("around");
  await repository.git("-c", "protocol.file.allow=always", "submodule", "--quiet", "add", library.path, "lib");
  const made = await repository.in("lib", "create", "w");
  assert.equal(made.code, 0, made.stderr);
  const place = join(repository.path, "lib", ".fennimark", "worktrees", "w");
  assert.ok(await exists(place));
  assert.match((await repository.in("lib", "remove", "w", "--yes")).stdout, /removed/);
  assert.equal(await exists(place), false);
});

test("a worktree that a session is open in stays", async () => {
  const host = await Host.start();
  const client = new LineClient(host.home);
  try {
    const repository = await Repository.make("used", host.home);
    await repository.ok("create", "w");
    const place = repository.worktree("w");
    await utimes(place, 1e6, 1e6);
    const open = (await client.call("session_create", { workingDirectory: place })).result;
    assert.ok(!open.isError, JSON.stringify(open));
    assert.match((await repository.in(".", "remove", "w", "--yes")).stderr, /a session is open in it/);
    const swept = await repository.json("sweep");
    assert.deepEqual(swept.removed, []);
    assert.match(swept.pending[0].why.join(), /a session is open in it/);
    assert.ok(await exists(place));
  } finally {
    await client.end();
    await host.stop();
  }
});
