// The outside services' addresses, as settings (tests point them at local fakes).
const DEFAULTS = {
  orvel_gutendex_url: 'https://gutendex.com',
  orvel_arxiv_api_url: 'https://export.arxiv.org',
  orvel_arxiv_site_url: 'https://arxiv.org',
  orvel_openalex_api_url: 'https://api.openalex.org',
  orvel_openalex_site_url: 'https://openalex.org',
  orvel_doi_resolver_url: 'https://doi.org',
  orvel_contact_email: '',
};

export function discoverySetting(key) {
  return window.localStorage.getItem(key) || DEFAULTS[key];
}
