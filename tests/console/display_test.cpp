// The display as bytes: what the terminal is sent to show a screen, given the last frame.
#include "console/display.h"

#include <gtest/gtest.h>

namespace codemend {
namespace {

// Readable control strings: every move and mode shows as a bracketed word.
TerminalStrings readable_strings() {
  TerminalStrings s;
  s.cursor_address = [](int row, int column) {
    return "<" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ">";
  };
  s.cursor_style = [](int style) { return "<style" + std::to_string(style) + ">"; };
  s.clear = "<clear>";
  s.normal_attributes = "<sgr0>";
  s.hide_cursor = "<hide>";
  s.show_cursor = "<show>";
  s.start_cursor_style = "<style>";
  s.margins_off = "<rmam>";
  s.margins_on = "<smam>";
  return s;
}

class Display : public ::testing::Test {
 protected:
  std::string draw() { return render(frame, screen, 25, 80, strings); }
  Screen screen{25, 80};
  Frame frame;
  TerminalStrings strings = readable_strings();
};

TEST_F(Display, FirstDrawClearsAndSendsOnlyWhatIsNotBlank) {
  screen.move_cursor(5, 10);
  write_text(screen, "Hi");
  EXPECT_EQ(draw(), "<hide><sgr0><clear><5,10>Hi<hide>");
  EXPECT_EQ(draw(), "") << "nothing changed, nothing sent";
}

TEST_F(Display, OnlyChangedCellsAreSentAndNearbyRunsJoin) {
  draw();
  screen.move_cursor(18, 10);
  write_text(screen, " 2 ");
  EXPECT_EQ(draw(), "<18,11>2<18,13>");
  screen.move_cursor(18, 10);
  write_text(screen, " 10 ");
  EXPECT_EQ(draw(), "<18,11>10<18,14>");
  screen.move_cursor(3, 1);
  write_text(screen, "a     b");  // a gap of five unchanged cells is addressed anew
  screen.move_cursor(4, 1);
  write_text(screen, "c   d");  // a gap of three is written through
  EXPECT_EQ(draw(), "<3,1>a<3,7>b<4,1>c   d");
}

TEST_F(Display, VisibleCursorTakesItsShapeAndHidesWhileCellsAreWritten) {
  draw();
  screen.move_cursor(5, 51);
  screen.show_cursor(CursorShape::kUnderline);
  EXPECT_EQ(draw(), "<style3><5,51><show>");
  screen.put_char('x');
  screen.show_cursor(CursorShape::kLowerHalfBlock);
  EXPECT_EQ(draw(), "<hide>x<style1><show>") << "the terminal's cursor was already there";
}

TEST_F(Display, TheHiddenCursorStandsWhereTheModelsCursorIs) {
  draw();
  screen.move_cursor(5, 10);
  write_text(screen, "Level ? ");  // the closing blank changes no cell, yet the cursor is past it
  EXPECT_EQ(draw(), "<5,10>Level ?<5,18>");
  screen.move_cursor(16, 33);
  EXPECT_EQ(draw(), "<16,33>") << "a move alone moves the terminal's cursor";
  EXPECT_EQ(draw(), "");
}

TEST_F(Display, GlyphsAndTheirFallback) {
  screen.put_char(1);
  screen.put_char(176);
  screen.put_char('A');
  EXPECT_EQ(draw(), "<hide><sgr0><clear>\u263A\u2591A<hide>");
  Frame plain;
  strings.utf8 = false;
  EXPECT_EQ(render(plain, screen, 25, 80, strings), "<hide><sgr0><clear>??A<hide>");
}

TEST_F(Display, TheLastColumnLeavesThePenUnknownAndTheBottomRightCellKeepsTheTerminalStill) {
  draw();
  screen.move_cursor(24, 80);
  screen.put_char('x');
  screen.put_char('y');  // wraps and scrolls: row 23 now ends in x, row 24 starts with y
  std::string bytes = draw();
  EXPECT_EQ(bytes, "<23,80>x<24,1>y");
  screen.move_cursor(25, 80);
  screen.put_char('q');
  EXPECT_EQ(draw(), "<25,80><rmam>q<smam><25,80>");
  strings.margins_off = strings.margins_on = "";
  strings.wrap_glitch = false;  // a terminal that would scroll: the cell is left undrawn
  screen.move_cursor(25, 79);
  write_text(screen, "rs");
  EXPECT_EQ(draw(), "<25,79>r<25,80>");
}

TEST_F(Display, ASmallerTerminalShowsTheModelClipped) {
  write_text(screen, std::string(80, 'z'));
  Frame small;
  EXPECT_EQ(render(small, screen, 10, 40, strings),
            "<hide><sgr0><clear>" + std::string(40, 'z') + "<1,40><hide>");
}

}  // namespace
}  // namespace codemend
