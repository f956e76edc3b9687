#pragma once

#include <QString>
#include <QTest>

// Fails the test with the error text when a step that returns one (empty on success) failed.
#define VERIFY_NO_ERROR(call)                                                                                          \
    do {                                                                                                               \
        const QString stepError = (call);                                                                              \
        QVERIFY2(stepError.isEmpty(), qPrintable(stepError));                                                          \
    } while (false)
