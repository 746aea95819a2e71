import { afterEach, describe, expect, it, vi } from "vitest";
import {
  beginWork,
  enqueueAsyncWork,
  enqueueWork,
  forceAllWork,
  holdBackgroundWork,
  isWorkIdle,
  resetWorkQueue,
  runAllWorkNow,
  whenWorkIdle,
} from "./workQueue";

afterEach(() => resetWorkQueue());

/** A job of `steps` steps that logs each one. */
function job(log: string[], name: string, steps = 1): Iterator<unknown, unknown> {
  let n = 0;
  return {
    next() {
      n++;
      log.push(`${name}${n}`);
      return { done: n >= steps, value: undefined };
    },
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

type Report = (entries: { target: Element; isIntersecting: boolean }[]) => void;

/** An observer that first reports every element far away, as the real one does on observe. */
function fakeObserver(): { report: Report } {
  const handle = { report: (() => {}) as Report };
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      constructor(cb: Report) {
        handle.report = cb;
      }
      observe(target: Element) {
        queueMicrotask(() => handle.report([{ target, isIntersecting: false }]));
      }
      unobserve() {}
      disconnect() {}
    },
  );
  resetWorkQueue();
  return handle;
}

describe("block work queue", () => {
  it("runs every job to its end in queue order and then reports idle", async () => {
    const log: string[] = [];
    enqueueWork(null, job(log, "a", 3));
    enqueueWork(null, job(log, "b", 2));
    expect(isWorkIdle()).toBe(false);
    await whenWorkIdle();
    expect(log).toEqual(["a1", "a2", "a3", "b1", "b2"]);
    expect(isWorkIdle()).toBe(true);
  });

  it("does not run a cancelled job", async () => {
    const log: string[] = [];
    const handle = enqueueWork(null, job(log, "a"));
    enqueueWork(null, job(log, "b"));
    handle.cancel();
    await whenWorkIdle();
    expect(log).toEqual(["b1"]);
  });

  it("holds background work while a document is being drawn", async () => {
    const log: string[] = [];
    const release = holdBackgroundWork();
    enqueueWork(null, job(log, "a"));
    await tick();
    await tick();
    expect(log).toEqual([]);
    release();
    await whenWorkIdle();
    expect(log).toEqual(["a1"]);
  });

  it("runs one async job at a time, sync work meanwhile", async () => {
    const log: string[] = [];
    let finishFirst = () => {};
    enqueueAsyncWork(null, () => {
      log.push("async1 start");
      return new Promise<void>((r) => (finishFirst = () => (log.push("async1 end"), r())));
    });
    enqueueAsyncWork(null, async () => void log.push("async2"));
    enqueueWork(null, job(log, "s"));
    await tick();
    await tick();
    expect(log).toEqual(["async1 start", "s1"]);
    finishFirst();
    await whenWorkIdle();
    expect(log).toEqual(["async1 start", "s1", "async1 end", "async2"]);
  });

  it("counts begun work as pending until it ends", async () => {
    const end = beginWork();
    let idle = false;
    void whenWorkIdle().then(() => (idle = true));
    await tick();
    expect(idle).toBe(false);
    end();
    await tick();
    expect(idle).toBe(true);
  });

  it("runAllWorkNow finishes every stepped job at once, held or not", () => {
    const log: string[] = [];
    holdBackgroundWork();
    enqueueWork(null, job(log, "a", 2));
    enqueueWork(null, job(log, "b", 1));
    runAllWorkNow();
    expect(log).toEqual(["a1", "a2", "b1"]);
  });

  it("lazy work waits until its block comes near, or until everything is asked for", async () => {
    fakeObserver();
    const log: string[] = [];
    const el = document.createElement("div");
    enqueueWork(el, job(log, "lazy"), { lazy: true });
    enqueueWork(null, job(log, "eager"));
    await whenWorkIdle();
    expect(log).toEqual(["eager1"]);
    const release = forceAllWork();
    expect(isWorkIdle()).toBe(false);
    await whenWorkIdle();
    release();
    expect(log).toEqual(["eager1", "lazy1"]);
    vi.unstubAllGlobals();
  });

  it("lazy work runs once the observer reports its block near, near work before the rest", async () => {
    const observer = fakeObserver();
    const report: Report = (e) => observer.report(e);
    const log: string[] = [];
    const far = document.createElement("div");
    const near = document.createElement("div");
    enqueueWork(null, job(log, "bg"));
    enqueueWork(far, job(log, "far"), { lazy: true });
    enqueueAsyncWork(near, async () => void log.push("near"), "highlight", { lazy: true });
    // Until the observer has placed a lazy block, it counts as pending.
    expect(isWorkIdle()).toBe(false);
    await Promise.resolve();
    report([{ target: near, isIntersecting: true }]);
    await whenWorkIdle();
    expect(log).toEqual(["near", "bg1"]);
    report([{ target: far, isIntersecting: true }]);
    expect(isWorkIdle()).toBe(false);
    await whenWorkIdle();
    expect(log).toEqual(["near", "bg1", "far1"]);
    vi.unstubAllGlobals();
  });

  it("drops a job that throws and goes on", async () => {
    const log: string[] = [];
    enqueueWork(null, {
      next() {
        throw new Error("broken");
      },
    });
    enqueueWork(null, job(log, "b"));
    await whenWorkIdle();
    expect(log).toEqual(["b1"]);
  });
});
