// Lets the page's other work (input, timers, painting) have its turn between pieces of a long job.
//
// A posted message is the quick way back (a nested setTimeout(0) is clamped to ~4.5 ms each time),
// but WebKit answers it before the page's timers that are due: a job that gives way only to posted
// messages holds every timer of the page back until its next frame (40-70 ms at a time while a
// book's texts are read), so such a job may give way to a timer between its frames instead.
// And a stream of short tasks, posted messages and timers alike, keeps the engine from painting for
// as long as it lasts (a long PDF's first page stayed unpainted while its text was read), so the job
// waits for a frame whenever the page has changed or the user has done something since the last
// one, now and then while something animates, and at least every FRAME_EVERY_MS for what changes
// unseen (a caret). Waiting for a frame every 100 ms whatever happened cost a tenth of reading a
// long book's text.

const FRAME_EVERY_MS = 250;
// A running animation or transition that ends gets a frame this often: a few frames of a page's fade-in.
const ANIMATION_FRAME_EVERY_MS = 50;
// A window that paints none (hidden, not mapped yet) sends no frame: a timer stands in for it.
const FRAME_WAIT_MS = 50;
const USER_EVENTS = ['keydown', 'input', 'pointerdown', 'pointermove', 'wheel'];

const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()?.();
let lastFrameWait = performance.now();
let paintWanted = false;

const wantPaint = () => {
  paintWanted = true;
};
new MutationObserver(wantPaint).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
for (const type of USER_EVENTS) window.addEventListener(type, wantPaint, { capture: true, passive: true });

// The next task, after whatever else is waiting now.
export function nextTask() {
  return new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(null);
  });
}

// The next frame, or a short timer in a window that paints none.
export function nextFrame() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_MS);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function framePassed() {
  lastFrameWait = performance.now();
  paintWanted = false;
}

// Once what was changed before the call is on screen: after the next frame, and a task after it
// (work resumed in the frame's own callback would hold its painting back).
export async function afterNextPaint() {
  await nextFrame();
  await nextTask();
  framePassed();
}

// An animation that ends (a fade, a transition); one that never does (a pulsing dot) would otherwise
// hold every long job to its pace for good.
const animating = () => document.getAnimations().some((animation) => animation.playState === 'running'
  && animation.effect?.getComputedTiming().endTime !== Infinity);

function frameDue() {
  if (paintWanted) return true;
  const since = performance.now() - lastFrameWait;
  return since >= FRAME_EVERY_MS || (since >= ANIMATION_FRAME_EVERY_MS && animating());
}

// The page's timers that are due, and a task after them.
function nextTimerTurn() {
  return new Promise((resolve) => {
    setTimeout(resolve, 0);
  });
}

async function giveWay(turn) {
  if (!frameDue()) {
    await turn();
    return;
  }
  await nextFrame();
  framePassed();
}

// For a long job: the next task, or the next frame when there is something to paint.
export function yieldToPage() {
  return giveWay(nextTask);
}

// The same for a job beside which the page's own timers must keep their pace (a book's texts read
// while its pages turn): a turn after the due timers instead of the next task, at the price of the
// timers' clamp (~4 ms a turn once they nest), which a PDF's text reading does not pay.
export function yieldToPageAndTimers() {
  return giveWay(nextTimerTurn);
}
