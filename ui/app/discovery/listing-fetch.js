// A tab's listings, one at a time: a newer listing cancels the request of the one before, whose answer
// would otherwise still be read to its end (or without end, from a service that never ends it).
// Each listing is bounded in size and time (fetchListing).
import { fetchListing } from '../../lib/discovery/download-checks.js';

export function listingFetcher() {
  let current = null;
  return (address, options = {}) => {
    current?.abort();
    const controller = new AbortController();
    current = controller;
    return fetchListing(address, { fetch: (url, init) => window.fetch(url, init), ...options, signal: controller.signal });
  };
}
