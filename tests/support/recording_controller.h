#pragma once
#include <QStringList>

#include "controller.h"

// A controller that writes down its lifecycle steps, for framework tests.
class RecordingController : public Controller
{
    Q_OBJECT

public:
    explicit RecordingController(QObject *parent = nullptr)
        : Controller(parent)
    {
    }

    QStringList steps;
    QVariant argumentAtReady;

protected:
    void onInit() override { steps << QStringLiteral("init"); }
    void onReady() override
    {
        steps << QStringLiteral("ready");
        argumentAtReady = argument();
    }
    void onClose() override { steps << QStringLiteral("close"); }
};

// A second type, so that two controllers can be registered side by side.
class OtherRecordingController : public RecordingController
{
    Q_OBJECT

public:
    using RecordingController::RecordingController;
};
