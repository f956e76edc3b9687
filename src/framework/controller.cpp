/*
 * Passes the parent to QObject; the argument stays invalid until registration.
 */
#include "controller.h"

Controller::Controller(QObject *parent)
    : QObject(parent)
{
}
