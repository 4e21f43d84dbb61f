#include "shell/application.hpp"

int main(int argc, char** argv) { return nestlane::shell::run_application(argc, argv); }
