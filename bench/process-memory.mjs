// Peak resident memory of the program and of its WebKit helper processes, from /proc.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';

function statusField(pid, field) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
    return line ? Number(line.split(/\s+/)[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

function parentOf(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
  } catch {
    return 0;
  }
}

// The program and every process it started, by name, with their peak resident size in bytes.
export function peakMemory(rootPid) {
  const pids = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const tree = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const pid of pids) {
      if (!tree.has(pid) && tree.has(parentOf(pid))) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return [...tree].map((pid) => ({ pid, name: commandName(pid), peakBytes: statusField(pid, 'VmHWM') }));
}

// Writing 5 to clear_refs sets a process's peak resident size back to its current size, so that
// each step's peak is its own.
export function resetPeaks(pids) {
  for (const pid of pids) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // The process ended, or is not ours to reset: its peak then covers the whole run.
    }
  }
}

export const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
