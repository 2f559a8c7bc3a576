/*
 * Hands the process to the script runtime, naming AppDelegate as its delegate.
 */
#include "host/AppDelegate.h"
#include "platform/script/Application.h"

int main(int argc, char** argv) {
    return vorn::script::applicationMain(argc, argv, nullptr, vorn::AppDelegate::runtimeName);
}
