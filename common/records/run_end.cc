#include "common/records/run_end.h"

void wait_if_window_closes(console& con) {
  if (!os::console_closes_at_exit()) return;
  con.err("\n  --- 何かキーを押すと終わります。\n");
  con.flush();
  os::keyboard keys;
  while (!keys.key_waiting()) os::sleep_ms(50);
  keys.read_key();
}
