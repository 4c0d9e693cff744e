// Hands data to the web view as a download; the host saves it into the user's download folder.

// The object address lives long enough for the web view to have started reading it.
const DOWNLOAD_URL_LIFETIME_MS = 2_000;

export function offerDownload(data, name, type = '', lifetimeMs = DOWNLOAD_URL_LIFETIME_MS) {
  const address = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), lifetimeMs);
}

Object.assign(window, { offerDownload });
