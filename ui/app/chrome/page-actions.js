// The one listener through which the page's markup calls features: no handler is written into the
// markup, so the page runs under a content-security policy without inline script.
//
// An element names the global operation to call in data-click, data-input or data-change (for the
// event of that name). data-args, when present, is a JSON array of the arguments, in which "$el"
// stands for the element itself and "$value" for its value.

const EVENTS = [['click', 'data-click'], ['input', 'data-input'], ['change', 'data-change']];

function argumentsOf(element) {
  const text = element.getAttribute('data-args');
  if (!text) return [];
  const args = JSON.parse(text);
  if (!Array.isArray(args)) throw new TypeError(`data-args must be a JSON array: ${text}`);
  return args.map((arg) => {
    if (arg === '$el') return element;
    if (arg === '$value') return element.value;
    return arg;
  });
}

function isDisabled(element) {
  return element.disabled === true || element.classList.contains('disabled') || element.getAttribute('aria-disabled') === 'true';
}

function dispatch(event, attribute) {
  const element = event.target instanceof Element ? event.target.closest(`[${attribute}]`) : null;
  if (!element || isDisabled(element)) return;
  const name = element.getAttribute(attribute);
  const operation = window[name];
  if (typeof operation !== 'function') {
    console.error(`${attribute}="${name}": no such operation`);
    return;
  }
  // The features catch and report their own failures; this is the last guard of a user action.
  try {
    const result = operation(...argumentsOf(element));
    if (result && typeof result.then === 'function') {
      result.then(undefined, (failure) => console.error(`${name} failed:`, failure));
    }
  } catch (failure) {
    console.error(`${name} failed:`, failure);
  }
}

for (const [type, attribute] of EVENTS) {
  document.addEventListener(type, (event) => dispatch(event, attribute));
}
