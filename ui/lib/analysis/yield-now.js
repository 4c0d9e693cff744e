// Pauses that give the page's event loop a turn (repaint, input) and complete after it.

export function yieldNow() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// The same turn through a message channel: chained zero-delay timers are held back to about 4 ms
// each after a few, which a loop of many short pieces of work would pay every time.
export function yieldUnthrottled() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
