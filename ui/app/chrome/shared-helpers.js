// Pure helpers that every feature calls by their global names.

import { debounce } from '../lib/debounce.js';
import { sanitizeErrMsg } from '../lib/error-text.js';

Object.assign(window, { sanitizeErrMsg, debounce });
