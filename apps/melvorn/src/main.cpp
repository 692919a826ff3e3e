/*
 * Program entry: passes the arguments to MelvornMain and returns its exit code.
 */
#include "nav/melvorn/melvorn_run.h"

int main(int argc, char** argv) { return nav::melvorn::MelvornMain(argc, argv); }
