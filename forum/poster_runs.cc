#include "forum/poster_runs.h"

#include "common/records/same_bytes.h"
#include "forum/scoring.h"

namespace {

// The thread's table of the block's posters: each slot a run's index + 1,
// 0 when empty, found from the ID's hash; the slots used, to clear them.
struct poster_table {
  std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);
  std::vector<std::size_t> used;

  void clear() {
    for (std::size_t s : used) slots[s] = 0;
    used.clear();
  }
  // The slot of this ID's run, or the empty one where it would go.
  std::size_t find(const poster_runs& ids, const tally_message& m) const {
    const std::vector<poster_run>& runs = ids.runs;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = m.id_hash & mask;; s = (s + 1) & mask) {
      const uint32_t v = slots[s];
      if (v == 0) return s;
      const poster_run& run = runs[v - 1];
      if (run.id_hash == m.id_hash && same_bytes(ids.id(run), m.id)) return s;
    }
  }
  // Room for one run more, at most half the slots full.
  void make_room(const std::vector<poster_run>& runs) {
    if ((runs.size() + 1) * 2 <= slots.size()) return;
    clear();
    slots.assign(slots.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::size_t s = runs[i].id_hash & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = static_cast<uint32_t>(i + 1);
      used.push_back(s);
    }
  }
};

poster_table& thread_table() {
  thread_local poster_table table;
  return table;
}

}  // namespace

void gather_start(poster_runs& p) {
  p.clear();
  thread_table().clear();
}

void gather_end() { thread_table().clear(); }

void gather_message(poster_runs& p, const tally_message& m) {
  if (m.id.empty()) return;
  std::vector<poster_run>& runs = p.runs;
  poster_table& t = thread_table();
  t.make_room(runs);
  const std::size_t s = t.find(p, m);
  if (t.slots[s] == 0) {
    p.start_run(m);
    t.slots[s] = static_cast<uint32_t>(runs.size());
    t.used.push_back(s);
    return;
  }
  poster_run& run = runs[t.slots[s] - 1];
  uint32_t add = static_cast<uint32_t>(m.point);
  if (!same_bytes(p.last_handle(run), m.handle)) {
    add *= 3;
    ++run.later_changes;
    if (same_bytes(p.handle(run), m.handle)) {
      run.last_at = poster_run::first_handle;
    } else {
      run.last_at = static_cast<uint32_t>(p.texts_end);
      run.last_bytes = static_cast<uint16_t>(m.handle.size());
      p.add_text(m.handle);
    }
  }
  add += static_cast<uint32_t>(time_bonus(run.last_time, m.time));
  add += static_cast<uint32_t>(seq_bonus(run.last_sno, m.sno));
  run.later_points += add;
  ++run.later;
  run.last_sno = m.sno;
  run.last_time = m.time;
}

void merge_runs(poster_tally& t, const poster_runs& p) {
  // Each merge waits on the tally's memory, each read depending on the one
  // before; what later runs will read is asked for ahead.
  const std::vector<poster_run>& runs = p.runs;
  const std::size_t n = runs.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The runs were written on another thread: they are asked for further
    // ahead still, so that reading a hash for the prefetches below waits
    // on nothing.
    if (i + 32 < n) __builtin_prefetch(&runs[i + 32]);
    if (i + 16 < n) __builtin_prefetch(t.first_slot(runs[i + 16].id_hash));
    if (i + 8 < n) {
      __builtin_prefetch(p.texts.data() + runs[i + 8].text_at);
      if (const po_rec* e = t.guess(runs[i + 8].id_hash)) {
        __builtin_prefetch(e);
        __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
      }
    }
    po_add_run(t, p, i);
  }
}
