// One queue for the deferred work of the block views (highlighting, typesetting, diagrams), run in
// short slices between other tasks so that a huge document never blocks the page for long.
// Work for blocks near the viewport goes first; the rest follows when the page has time, so the
// whole document ends up highlighted and typeset (find and export read it).

import { nextTask } from "@/lib/nextTask";

/** A bounded piece of work per next(); async work returns a promise from run(). */
export type SyncWork = Iterator<unknown, unknown>;

export interface WorkHandle {
  cancel(): void;
}

/** Async work runs in lanes, each with a limit of jobs in flight. */
export type Lane = "diagram" | "highlight";
const LANE_LIMIT: Record<Lane, number> = {
  // Mermaid keeps global state while it renders: one diagram at a time.
  diagram: 1,
  // The highlighter works off the page's thread; a few requests in flight keep it busy while
  // the order of the rest can still change with scrolling.
  highlight: 3,
};

interface Job {
  element: Element | null;
  sync: SyncWork | null;
  run: (() => Promise<unknown>) | null;
  lane: Lane | null;
  /** Runs only near the viewport, or when everything is asked for (export). */
  lazy: boolean;
  near: boolean;
  done: boolean;
}

export interface WorkOptions {
  lazy?: boolean;
}

// Slice length: long enough to get through many small blocks, short enough to stay far below a
// frame of lag even with layout added after the slice.
const SLICE_MS = 12;
// Blocks this far outside the viewport count as near, so they are ready before they scroll in.
const NEAR_MARGIN = "1200px 0px";

const queue: Job[] = [];
let head = 0;
const nearJobs = new Set<Job>();
const byElement = new Map<Element, Set<Job>>();
const inFlight: Record<Lane, number> = { diagram: 0, highlight: 0 };
let scheduled = false;
let tracked = 0;
let holdBackground = 0;
let forcing = 0;
const idleListeners = new Set<() => void>();
const observers = new Map<Element | null, IntersectionObserver>();
const scrollRoots = new WeakMap<Element, Element | null>();
let nearElements = new WeakSet<Element>();
// Elements the observer has reported on at least once; until then a lazy job's place is unknown
// and it counts as pending work (else the page would look idle for a moment before it runs).
let reported = new WeakSet<Element>();

function now(): number {
  return typeof performance !== "undefined" ? performance.now() : Date.now();
}

function onIntersect(entries: IntersectionObserverEntry[]): void {
  for (const entry of entries) {
    reported.add(entry.target);
    const near = entry.isIntersecting;
    if (near) nearElements.add(entry.target);
    else nearElements.delete(entry.target);
    const jobs = byElement.get(entry.target);
    if (!jobs) continue;
    for (const job of jobs) {
      job.near = near;
      if (near) nearJobs.add(job);
      else nearJobs.delete(job);
    }
  }
  schedule();
}

/**
 * The element that scrolls `el` (the viewer's scroll container), or null for the viewport. The
 * observer must watch against it: the margin that makes blocks "near" applies to the root only,
 * and the container would clip everything outside its box before the margin counts.
 */
function scrollRootOf(el: Element): Element | null {
  const walked: Element[] = [];
  let root: Element | null = null;
  for (let a = el.parentElement; a; a = a.parentElement) {
    const known = scrollRoots.get(a);
    if (known !== undefined) {
      root = known;
      break;
    }
    walked.push(a);
    const overflow = getComputedStyle(a).overflowY;
    if (overflow === "auto" || overflow === "scroll") {
      root = a;
      break;
    }
  }
  for (const a of walked) scrollRoots.set(a, root);
  return root;
}

function observerFor(el: Element): IntersectionObserver | null {
  if (typeof IntersectionObserver === "undefined") return null;
  const root = scrollRootOf(el);
  let observer = observers.get(root);
  if (!observer) {
    observer = new IntersectionObserver(onIntersect, { root, rootMargin: NEAR_MARGIN });
    observers.set(root, observer);
  }
  return observer;
}

function attach(job: Job): void {
  const el = job.element;
  if (!el) return;
  let jobs = byElement.get(el);
  const observer = observerFor(el);
  if (!jobs) {
    jobs = new Set();
    byElement.set(el, jobs);
    observer?.observe(el);
  }
  jobs.add(job);
  // Without visibility information every block counts as near: nothing waits for ever.
  if (!observer) reported.add(el);
  if (nearElements.has(el) || !observer) {
    job.near = true;
    nearJobs.add(job);
  }
}

function finish(job: Job): void {
  if (job.done) return;
  job.done = true;
  nearJobs.delete(job);
  const el = job.element;
  // A finished job may wait in the queue behind others for a while: it must not keep its
  // block (or a whole replaced document) alive meanwhile.
  job.element = null;
  job.sync = null;
  job.run = null;
  if (++finished > 1024 && finished * 2 > queue.length) compact();
  if (!el) return;
  const jobs = byElement.get(el);
  if (!jobs) return;
  jobs.delete(job);
  if (jobs.size === 0) {
    byElement.delete(el);
    for (const observer of observers.values()) observer.unobserve(el);
    nearElements.delete(el);
    reported.delete(el);
  }
}

let finished = 0;

function compact(): void {
  const live = queue.filter((j, i) => i >= head && !j.done);
  queue.length = 0;
  queue.push(...live);
  head = 0;
  finished = 0;
}

function runnable(job: Job): boolean {
  if (job.done) return false;
  if (job.lazy && !job.near && forcing === 0) return false;
  if (job.sync) return true;
  return job.run !== null && job.lane !== null && inFlight[job.lane] < LANE_LIMIT[job.lane];
}

function pick(): Job | null {
  for (const job of nearJobs) if (runnable(job)) return job;
  if (holdBackground > 0) return null;
  while (head < queue.length && queue[head].done) head++;
  if (head > 1024 && head * 2 > queue.length) {
    queue.splice(0, head);
    head = 0;
  }
  for (let i = head; i < queue.length; i++) if (runnable(queue[i])) return queue[i];
  return null;
}

function runAsync(job: Job): void {
  const lane = job.lane!;
  inFlight[lane]++;
  const run = job.run!;
  job.run = null;
  let p: Promise<unknown>;
  try {
    p = Promise.resolve(run());
  } catch (e) {
    p = Promise.reject(e);
  }
  p.catch(() => {}).finally(() => {
    inFlight[lane]--;
    finish(job);
    schedule();
    notifyIfIdle();
  });
}

/** Runs one step of a job. */
function step(job: Job): void {
  if (job.run) {
    runAsync(job);
    return;
  }
  if (!job.sync) return;
  let result: IteratorResult<unknown, unknown>;
  try {
    result = job.sync.next();
  } catch {
    // A job reports its own failures; one that throws anyway is dropped, not retried.
    finish(job);
    return;
  }
  if (result.done) finish(job);
}

let longestSlice = 0;

/** The longest slice the queue has run so far, in ms (a benchmark figure). */
export function longestWorkSliceMs(): number {
  return longestSlice;
}

function slice(): void {
  scheduled = false;
  const start = now();
  const deadline = start + SLICE_MS;
  let job = pick();
  while (job) {
    step(job);
    if (now() >= deadline) break;
    job = pick();
  }
  longestSlice = Math.max(longestSlice, now() - start);
  if (pick()) schedule();
  notifyIfIdle();
}

function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  nextTask(slice);
}

function hasWork(): boolean {
  if (inFlight.diagram > 0 || inFlight.highlight > 0 || tracked > 0) return true;
  for (let i = head; i < queue.length; i++) {
    const job = queue[i];
    if (!job.done && (!job.lazy || job.near || forcing > 0 || (job.element !== null && !reported.has(job.element)))) return true;
  }
  return false;
}

function notifyIfIdle(): void {
  if (hasWork()) return;
  for (const listener of [...idleListeners]) listener();
}

function add(job: Job): WorkHandle {
  queue.push(job);
  attach(job);
  schedule();
  return {
    cancel: () => {
      finish(job);
      notifyIfIdle();
    },
  };
}

/** Queues stepped work for a block element; each next() of `work` must be short. */
export function enqueueWork(element: Element | null, work: SyncWork, options: WorkOptions = {}): WorkHandle {
  return add({ element, sync: work, run: null, lane: null, lazy: !!options.lazy, near: false, done: false });
}

/** Queues async work in a lane (diagram rendering, highlighting off the page's thread). */
export function enqueueAsyncWork(
  element: Element | null,
  run: () => Promise<unknown>,
  lane: Lane = "diagram",
  options: WorkOptions = {},
): WorkHandle {
  return add({ element, sync: null, run, lane, lazy: !!options.lazy, near: false, done: false });
}

/**
 * Makes lazy work run wherever its block is, until the returned function is called (export and
 * print need every block finished).
 */
export function forceAllWork(): () => void {
  forcing++;
  schedule();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    forcing--;
    notifyIfIdle();
  };
}

/**
 * Counts work that is not queued yet (a module still loading) as pending until the returned
 * function is called; call it after queueing the follow-up, so the queue never looks idle between.
 */
export function beginWork(): () => void {
  tracked++;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    tracked--;
    notifyIfIdle();
  };
}

/**
 * While held, only work near the viewport runs: a document that is still being rendered gets
 * the page's time first. Returns the release function.
 */
export function holdBackgroundWork(): () => void {
  holdBackground++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holdBackground--;
    schedule();
  };
}

export function isWorkIdle(): boolean {
  return !hasWork();
}

/** Resolves once no block work is queued, running or loading. */
export function whenWorkIdle(): Promise<void> {
  if (!hasWork()) return Promise.resolve();
  return new Promise((resolve) => {
    const listener = () => {
      idleListeners.delete(listener);
      resolve();
    };
    idleListeners.add(listener);
  });
}

export function onWorkIdle(listener: () => void): () => void {
  idleListeners.add(listener);
  return () => idleListeners.delete(listener);
}

/**
 * Runs every queued stepped job to its end now, whatever its place (for export and tests).
 * Async jobs and loading modules still finish in their own time; await whenWorkIdle() for them.
 */
export function runAllWorkNow(): void {
  for (;;) {
    let job: Job | null = null;
    for (let i = head; i < queue.length; i++) {
      if (!queue[i].done && queue[i].sync) {
        job = queue[i];
        break;
      }
    }
    if (!job) break;
    while (!job.done) step(job);
  }
  schedule();
  notifyIfIdle();
}

/** Forgets all queued work (tests). */
export function resetWorkQueue(): void {
  for (const job of queue) job.done = true;
  queue.length = 0;
  head = 0;
  finished = 0;
  nearJobs.clear();
  byElement.clear();
  for (const observer of observers.values()) observer.disconnect();
  observers.clear();
  nearElements = new WeakSet();
  reported = new WeakSet();
  inFlight.diagram = 0;
  inFlight.highlight = 0;
  tracked = 0;
  holdBackground = 0;
  forcing = 0;
  longestSlice = 0;
  idleListeners.clear();
}
