// Pure helpers that every feature calls by their global names.

import { debounce } from '../../lib/chrome/debounce.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';

Object.assign(window, { sanitizeErrMsg, debounce });
