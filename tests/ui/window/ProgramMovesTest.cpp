// The window system's answers to the program's own moves, told from the user's moves: an answer that a busy
// machine delivers a second late is still the program's, and a move to a place the program never asked for is
// the user's once the program's last move is some time past.
#include "window/ProgramMoves.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Answer {
    const char* name;
    QPoint place;
    qint64 at;
    bool programs;
};

void PrintTo(const Answer& a, std::ostream* out) {
    *out << a.name;
}

class ProgramMovesAnswer : public ::testing::TestWithParam<Answer> {};

// The program slid the window out along the left edge, a step every 30 ms, the last one at 1090 ms.
TEST_P(ProgramMovesAnswer, IsTheProgramsWhenItComesSoonOrBringsAPlaceAskedFor) {
    ProgramMoves moves;
    for (int step = 0; step <= 10; ++step)
        moves.asked(QPoint(-400 + 40 * step, 100), 790 + 30 * step);
    const Answer a = GetParam();
    EXPECT_EQ(moves.answers(a.place, a.at), a.programs);
}

INSTANTIATE_TEST_SUITE_P(Slide, ProgramMovesAnswer,
                         ::testing::Values(Answer{"AnyPlaceSoonAfter", QPoint(700, 500), 1300, true},
                                           Answer{"TheLastPlaceASecondLate", QPoint(0, 100), 2100, true},
                                           Answer{"AnEarlierStepASecondLate", QPoint(-280, 100), 2100, true},
                                           Answer{"APlaceAManagersBorderAway", QPoint(2, 98), 2100, true},
                                           Answer{"ElsewhereASecondLate", QPoint(0, 140), 2100, false},
                                           Answer{"TheLastPlaceWhenTheAnswerNeverCame", QPoint(0, 100), 4200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramMoves, AShowAloneMakesOnlyTheAnswersSoonAfterTheProgramsOwn) {
    ProgramMoves moves;
    EXPECT_FALSE(moves.answers(QPoint(10, 10), 0));
    moves.moved(1000);
    EXPECT_TRUE(moves.answers(QPoint(10, 10), 1200));
    EXPECT_FALSE(moves.answers(QPoint(10, 10), 1400));
}

} // namespace
