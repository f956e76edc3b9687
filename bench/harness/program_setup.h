#pragma once
#include <functional>

class QQmlApplicationEngine;
class QQuickWindow;

// Sets up the application and loads the program's window into the engine as src/main.cpp
// does, for benchmarks that run the program in their own process. noteStep, when given, is
// called after each step (the memory benchmark reads its resident size there). Returns the
// window, or null when it could not be made.
QQuickWindow *loadProgram(QQmlApplicationEngine &engine, const std::function<void(const char *step)> &noteStep = {});
