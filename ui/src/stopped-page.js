// The page the window shows when the reader's page ended twice within a minute: it names the reason
// the window gave in the address. Reload is a plain form and needs no script.
(() => {
  const REASONS = {
    crashed: 'Its page crashed again soon after a restart, so it was not restarted once more.',
    memory: 'Its page used more memory than it may, again soon after a restart, so it was not restarted once more.',
    ended: 'Its page was ended again soon after a restart, so it was not restarted once more.',
  };
  const reason = new URLSearchParams(window.location.search).get('reason');
  const text = Object.prototype.hasOwnProperty.call(REASONS, reason) ? REASONS[reason] : null;
  const line = document.getElementById('stopped-reason');
  if (text && line) line.textContent = text;
  document.getElementById('stopped-reload')?.focus();
})();
