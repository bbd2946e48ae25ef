/* The C interface from C: the header must stay valid C99 for front ends written in C. */
#include <stdio.h>
#include <string.h>

#include "qelcore.h"

static QelIn text_in(const char* text) {
  QelIn in;
  in.len = (int64_t)strlen(text);
  in.data = (const uint8_t*)text;
  return in;
}

static int expect(int ok, const char* what) {
  if (!ok)
    fprintf(stderr, "failed: %s\n", what);
  return ok ? 0 : 1;
}

int main(void) {
  int failures = 0;
  QelStatus status = {0, {0, NULL}};
  uint64_t api = qel_json_api_new(&status);
  QelBuf answer;

  failures += expect(status.code == QEL_OK && api != 0, "qel_json_api_new");
  answer = qel_json_api_call(api, text_in("version"), text_in(""), &status);
  {
    const char* expected = "{\"core\":\"0.1.0\",\"inputModel\":1}";
    failures += expect(status.code == QEL_OK && answer.len == (int64_t)strlen(expected) &&
                           memcmp(answer.data, expected, strlen(expected)) == 0,
                       "version");
  }
  qel_buf_free(answer);

  answer = qel_json_api_call(api, text_in("nope"), text_in(""), &status);
  failures += expect(status.code == QEL_OPERATION_FAILED && answer.data == NULL &&
                         status.error.len == 12 && status.error.data[3] == QEL_ERROR_UNKNOWN_METHOD,
                     "unknown method");
  qel_buf_free(status.error);

  failures += expect(qel_hid_left_command(&status) == 0xE3, "qel_hid_left_command");
  qel_json_api_release(api, &status);
  failures += expect(status.code == QEL_OK, "qel_json_api_release");
  return failures == 0 ? 0 : 1;
}
