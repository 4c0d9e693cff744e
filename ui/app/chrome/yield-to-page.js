// Lets the page's other work (input, timers, painting) have its turn between pieces of a long job.
//
// A posted message is the quick way back: a nested setTimeout(0) is clamped to ~4.5 ms each time.
// But a stream of short tasks, posted messages and timers alike, could keep the engine from
// painting for as long as it lasted (a long PDF's first page stayed unpainted while its text was
// read), so at least every FRAME_EVERY_MS the job waits for a frame instead, or for a timer in a
// window that paints none.

const FRAME_EVERY_MS = 100;
const FRAME_WAIT_MS = 50;

const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()?.();
let lastFrameWait = performance.now();

// The next task, after whatever else is waiting now.
export function nextTask() {
  return new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(null);
  });
}

// The next frame, or a short timer in a window that paints none (hidden, not mapped yet).
export function nextFrame() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_MS);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

// Once what was changed before the call is on screen: after the next frame, and a task after it
// (work resumed in the frame's own callback would hold its painting back).
export async function afterNextPaint() {
  await nextFrame();
  await nextTask();
  lastFrameWait = performance.now();
}

// For a long job: the next task, or now and then the next frame.
export async function yieldToPage() {
  if (performance.now() - lastFrameWait < FRAME_EVERY_MS) {
    await nextTask();
    return;
  }
  await nextFrame();
  lastFrameWait = performance.now();
}
