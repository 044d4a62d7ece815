#include "forum/poster_runs.h"

poster_slots& thread_poster_slots() {
  thread_local poster_slots slots;
  return slots;
}
