// The port of adventure.bas (docs/porting.md): a text adventure's command
// parser, which reads the player's commands from a file, one a line, and
// writes the game's answers into another. The hall leads north to the
// kitchen and east to the cellar.
//   adventure COMMANDS_FILE ANSWERS_FILE

#include <multab.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    PRINT("usage: adventure COMMANDS_FILE ANSWERS_FILE");
    return 2;
  }
  std::string commands = LOADFILE$(argv[1]);
  if (commands == "ERROR") return 1;  // "Error opening file" is printed
  std::string room = "hall";
  std::string lamp = "kitchen";  // a room, or "you"
  std::string out;
  for (std::string_view line : LINES(commands)) {
    std::string c = UCASE$(TRIM$(std::string(line)));
    int32_t p = INSTR(c, " ", 0);
    std::string verb = c;
    std::string noun;
    if (!c.empty() && p >= 0) {  // INSTR of "" is 0, not -1
      verb = LEFT$(c, p);
      noun = TRIM$(MID$(c, p + 1, -1));
    }
    if (LEFT$(noun, 4) == "THE ") noun = TRIM$(MID$(noun, 4, -1));
    if (LEN(verb) == 1 && INSTR("NSEW", verb, 0) >= 0) {
      noun = verb;
      verb = "GO";
    }
    std::string a;
    if (verb.empty()) {
      a = "Pardon?";
    } else if (verb == "LOOK") {
      a = "You are in the " + room + ".";
      if (lamp == room) a += " A lamp lies here.";
    } else if (verb == "GO") {
      std::string d = room + " " + LEFT$(noun, 1);
      std::string to;
      if (d == "hall N") to = "kitchen";
      if (d == "kitchen S" || d == "cellar W") to = "hall";
      if (d == "hall E") to = "cellar";
      a = "You can't go that way.";
      if (!to.empty()) {
        room = to;
        a = "You go to the " + room + ".";
      }
    } else if (verb == "TAKE" || verb == "GET" || verb == "DROP") {
      a = "I see no " + LCASE$(noun) + " here.";
      if (noun.empty()) {
        a = LEFT$(verb, 1) + LCASE$(MID$(verb, 1, -1)) + " what?";
      } else if (noun == "LAMP" && verb == "DROP" && lamp == "you") {
        lamp = room;
        a = "Dropped.";
      } else if (noun == "LAMP" && verb != "DROP" && lamp == room) {
        lamp = "you";
        a = "Taken.";
      }
    } else if (verb == "INVENTORY" || verb == "I") {
      a = lamp == "you" ? "You carry a lamp." : "You carry nothing.";
    } else {
      a = "I don't know how to " + LCASE$(verb) + ".";
    }
    out += "> " + c + LF + a + LF;
  }
  return SAVEFILE(out, argv[2]) ? 0 : 1;
}
