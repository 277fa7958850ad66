/* Plug-in fixture: a library without the registration entry point. */
#define FIXTURE_API __attribute__((visibility("default")))

FIXTURE_API int qm_fixture_noentry(void) { return 1; }
