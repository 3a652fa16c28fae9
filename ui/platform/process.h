#pragma once
// What the program holds of the system over a long session of searches and
// windows: the C library's heaps and Qt's shared pool of threads.

namespace mizutori::platform {

// The search's workers take memory that the window's thread gives back:
// heaps that grow a few megabytes at a time spare the C library shrinking
// and regrowing them during a run, each shrink stopping every thread. At
// start-up.
void PadHeaps();

// Qt splits a large fill of a window among the threads of its shared pool,
// which left alone grows, paint after paint, to one thread a processor,
// each with a descriptor and a heap of its own, kept until it has been idle
// for half a minute. The windows are small: one thread is enough for their
// fills. Before the first window is drawn.
void LimitDrawingThreads();

// Gives the system back the memory freed and still kept in the C library's
// heaps, the run's workers' and the window thread's alike: after a run,
// when no worker is left to stop, and once a closed window is gone.
void ReturnFreedMemory();

}  // namespace mizutori::platform
