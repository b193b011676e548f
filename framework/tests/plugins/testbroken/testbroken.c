/* Test module "testbroken": a shared object without a plugin description,
 * which the registry lists as a blacklisted file. */
int crv_test_broken_marker = 1;
