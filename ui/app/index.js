// The application script: its sections, in the order they run.
import './host.js';
import './shared-helpers.js';
import './notifications.js';
import './state-record.js';
import './panels.js';
import './status.js';
import './web-fonts.js';
import './page-actions.js';
import './startup.js';
