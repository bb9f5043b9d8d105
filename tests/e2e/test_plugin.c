/* A plugin as a host's image decoder loads one: a plain C library without static objects, so
 * that loading and unloading it during the process's exit adds no exit handler of its own. */
__attribute__((visibility("default"))) int tarvik_test_plugin_answer(void);
int tarvik_test_plugin_answer(void) { return 42; }
