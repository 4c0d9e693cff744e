// Whether the page runs inside the program's own window: the shell puts its API object on the page
// before any page script runs. Fixed when the application script starts.
export const IS_HOSTED = Boolean(window.__SHELL__);

Object.assign(window, { IS_HOSTED });
