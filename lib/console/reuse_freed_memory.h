#pragma once
// A program that handles a large file a page at a time frees megabytes per
// page and asks for them again for the next one. By default the C library
// hands buffers of that size back to the system and takes them again each
// time, and every page of them is faulted in and cleared anew.
namespace console {

// Keeps freed memory of up to a few tens of megabytes in the process for the
// next allocation instead. Call first thing in main, before any thread starts.
void ReuseFreedMemory();

}  // namespace console
