/* A host in plain C99 of the C interface (zandrik_c.h), run by c_host_test.sh on Linux and,
 * cross-built as C, under Wine. Each command makes one call (or the checker's four) and prints
 * one line a call: "NAME ANSWER FAILURE REASON".
 *
 *   c_host register APP_DIR
 *   c_host check USER PLUGIN MENU_ID
 *   c_host checker USER PLUGIN MENU_ID   (create, bind, check, free)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zandrik_c.h"

static void Show(const char* name, int32_t answer) {
  printf("%s %ld %ld %s\n", name, (long)answer, (long)zandrik_last_failure(),
         zandrik_last_failure_reason());
}

static int Usage(void) {
  fputs("usage: c_host register APP_DIR | check USER PLUGIN MENU_ID | checker USER PLUGIN MENU\n",
        stderr);
  return 2;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "register") == 0) {
    Show("register", zandrik_register(argv[2]));
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "check") == 0) {
    Show("check", zandrik_check((int32_t)atol(argv[2]), argv[3], argv[4]));
    return 0;
  }
  if (argc == 5 && strcmp(argv[1], "checker") == 0) {
    zandrik_checker* checker = zandrik_checker_create();
    if (checker == NULL) {
      Show("create", 0);
      return 1;
    }
    Show("bind", zandrik_checker_bind(checker, (int32_t)atol(argv[2])));
    Show("check", zandrik_checker_check(checker, argv[3], (int32_t)atol(argv[4])));
    zandrik_checker_free(checker);
    return 0;
  }
  return Usage();
}
