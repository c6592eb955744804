// The keystrokes a backend has taken in and the program not yet read, oldest
// first, in a ring of a size each backend chooses. Private to console/.
#pragma once

#include "console/backend.h"

template <int kCapacity>
struct KeyQueue {
  Keystroke keys[kCapacity];  // oldest at head
  int head;
  int count;
};

// A full queue drops the keystroke: the typist is far ahead of the screen.
template <int kCapacity>
void QueueKeystroke(KeyQueue<kCapacity>& queue, Keystroke key) {
  if (queue.count == kCapacity) return;
  queue.keys[(queue.head + queue.count) % kCapacity] = key;
  queue.count++;
}

// kNoKeystroke when the queue is empty.
template <int kCapacity>
Keystroke TakeQueuedKeystroke(KeyQueue<kCapacity>& queue) {
  if (queue.count == 0) return kNoKeystroke;
  Keystroke key = queue.keys[queue.head];
  queue.head = (queue.head + 1) % kCapacity;
  queue.count--;
  return key;
}

// What a backend's translation gave: a keystroke is queued, a break
// reported to the core, nothing is nothing.
template <int kCapacity>
void DeliverKey(KeyQueue<kCapacity>& queue, KeyResult result) {
  if (result.kind == KeyResultKind::kKeystroke) QueueKeystroke(queue, result.key);
  if (result.kind == KeyResultKind::kBreak) ReportBreak();
}

template <int kCapacity>
void EmptyKeyQueue(KeyQueue<kCapacity>& queue) {
  queue.head = queue.count = 0;
}
