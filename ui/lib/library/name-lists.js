// The user's folder and subject names.

export const FOLDERS_KEY = 'orvel_folders';
export const SUBJECTS_KEY = 'orvel_subjects';
export const MAX_SUBJECTS = 100;

// The first `limit` distinct names, in their order.
export function firstDistinct(names, limit) {
  return [...new Set(names)].slice(0, limit);
}
