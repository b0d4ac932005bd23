#include "lib/console/reuse_freed_memory.h"

#include <malloc.h>

namespace console {

void ReuseFreedMemory() {
  // Blocks of up to 16 MB come from the heap rather than from a mapping of
  // their own, and the heap keeps up to 32 MB freed at its top. A 1,000,000-
  // line export spent about 3% less processor time on both ends with these;
  // what is kept does not grow with the size of the file.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace console
