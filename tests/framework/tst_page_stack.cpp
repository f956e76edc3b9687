/*
 * Each test builds a fresh Fixture, drives its PageStack through push, back and close, and checks
 * the depth, the top page and the signals counted. The stack reports through pushed, popped and
 * popRefused; the fixture answers pushed as a view would and tallies the others. Registry and
 * notice queue are shared with the stack by pointer, so tests can see a page's controller come and
 * go and a notice take precedence over a pop.
 */
#include <QPointer>
#include <QtTest>

#include "controller_registry.h"
#include "page_stack.h"
#include "recording_controller.h"
#include "snackbar_util.h"

// The page stack with a stand-in view: building a page of kind "LoginPage" registers a
// RecordingController, as a real page registers its controller while it is built.
class TestPageStack : public QObject
{
    Q_OBJECT

    struct Fixture {
        // Registry and notices come before the stack, which takes their addresses: members are
        // built in this order and destroyed in reverse, so both outlive it.
        ControllerRegistry registry{nullptr};
        NoticeQueue notices{nullptr};
        PageStack stack{&registry, &notices};
        QStringList built;
        int popped = 0;
        int refused = 0;

        Fixture()
        {
            notices.setDurations(10, 10000);
            // Connected before the first push below, so built starts with "HomePage" and each test
            // begins at depth 1.
            QObject::connect(&stack, &PageStack::pushed, [this](const QString &kind) {
                built << kind;
                if (kind == u"LoginPage")
                    registry.put(new RecordingController);
                // This calls back into the stack while push() is still emitting pushed, which is
                // how push() can return false for this kind.
                if (kind == u"MissingPage")
                    stack.discardTop(kind);  // as the view does for a type it cannot build
            });
            QObject::connect(&stack, &PageStack::popped, [this] { ++popped; });
            QObject::connect(&stack, &PageStack::popRefused, [this] { ++refused; });
            stack.push(QStringLiteral("HomePage"));
        }
    };

private slots:
    void pushingTheKindOnTopDoesNothing()
    {
        Fixture f;
        QVERIFY(f.stack.push(QStringLiteral("LoginPage")));
        QVERIFY(!f.stack.push(QStringLiteral("LoginPage")));
        QCOMPARE(f.stack.depth(), 2);
        // The refused second push adds no entry, so the view was not asked to build the page
        // again.
        QCOMPARE(f.built, (QStringList{"HomePage", "LoginPage"}));
    }

    void refusesKindsThatAreNotTypeNames()
    {
        Fixture f;
        // Rejected are text with spaces and braces, a name starting in lower case, and a null
        // string.
        for (const QString &kind : {QStringLiteral("Foo {} Bar"), QStringLiteral("login"), QString()})
            QVERIFY(!f.stack.push(kind));
        QCOMPARE(f.stack.depth(), 1);
    }

    void aPageTheViewCannotBuildLeavesTheStackAsItWas()
    {
        Fixture f;
        f.notices.show(QStringLiteral("on screen"));
        QVERIFY(!f.stack.push(QStringLiteral("MissingPage")));
        QCOMPARE(f.stack.depth(), 1);
        QCOMPARE(f.stack.top(), QStringLiteral("HomePage"));
        QVERIFY(f.notices.isShown());  // not a back request: the notice stays
        // A discarded page is not announced as a pop.
        QCOMPARE(f.popped, 0);
    }

    void argumentReachesThePagesControllerInItsReadyStep()
    {
        Fixture f;
        const QVariantMap argument{{"id", 42}};
        f.stack.push(QStringLiteral("LoginPage"), argument);
        auto *controller = f.registry.find<RecordingController>();
        QVERIFY(controller);
        // The controller exists as soon as push() returns, but the argument is delivered with
        // frameRendered().
        QVERIFY(!controller->argumentAtReady.isValid());
        f.registry.frameRendered();
        QCOMPARE(controller->argumentAtReady, QVariant(argument));
    }

    void backPopsAndClosesThePagesController()
    {
        Fixture f;
        f.stack.push(QStringLiteral("LoginPage"));
        QPointer<RecordingController> controller = f.registry.find<RecordingController>();
        f.stack.back();
        QCOMPARE(f.popped, 1);
        QCOMPARE(f.stack.depth(), 1);
        // The steps are read straight after back(), before the event loop runs again: the
        // controller must still exist here although the registry no longer finds it.
        QVERIFY(controller->steps.contains("close"));
        QCOMPARE(f.registry.find<RecordingController>(), nullptr);
    }

    void backClosesAVisibleNoticeBeforePopping()
    {
        Fixture f;
        f.stack.push(QStringLiteral("LoginPage"));
        f.notices.show(QStringLiteral("saved"));
        f.stack.back();
        QCOMPARE(f.popped, 0);
        QVERIFY(!f.notices.isShown());
        // isShown() turns false at once, while the notice may stay on screen a little longer; the
        // second back request waits until it has gone.
        QTRY_VERIFY(!f.notices.isOnScreen());
        f.stack.back();
        QCOMPARE(f.popped, 1);
    }

    void aPageClosingItselfPopsPastANoticeAndOnlyItself()
    {
        Fixture f;
        f.stack.push(QStringLiteral("LoginPage"));
        f.notices.show(QStringLiteral("refused"));
        QVERIFY(!f.stack.close(QStringLiteral("OtherPage")));  // not on top: nothing happens
        QCOMPARE(f.stack.depth(), 2);
        QVERIFY(f.stack.close(QStringLiteral("LoginPage")));
        QCOMPARE(f.popped, 1);
        QCOMPARE(f.stack.top(), QStringLiteral("HomePage"));
        QVERIFY(f.notices.isShown());                         // not a back request: the notice stays
        QVERIFY(!f.stack.close(QStringLiteral("HomePage")));  // the start page stays
        QCOMPARE(f.stack.depth(), 1);
    }

    void theStartPageRefusesEveryBackRequest()
    {
        Fixture f;
        for (int request = 1; request <= 3; ++request) {
            f.stack.back();
            // Each request emits popRefused anew, so the count runs 1, 2, 3.
            QCOMPARE(f.refused, request);
        }
        QCOMPARE(f.popped, 0);
        QCOMPARE(f.stack.depth(), 1);
        QCOMPARE(f.stack.top(), QStringLiteral("HomePage"));
    }
};

QTEST_GUILESS_MAIN(TestPageStack)
#include "tst_page_stack.moc"
