/*
 * Asks the analysis parameters in a fixed order: duration, fatigue exponent, damping format, then
 * the damping value in that format. Each reply is read through Answers, and an input that ended is
 * noted in its log with what the value became. Values an analysis cannot use go to the log through
 * the input checks. finish is called only after all four reads.
 */
#include "dialogue/parameters.h"

#include "dialogue/input_checks.h"

namespace kolmaren {

namespace {

const char* exponent_meaning(long choice) {
  // Any choice other than the exponent-4 constant is described as exponent 6.4, matching the
  // ended-input message for choice 0.
  return choice == FATIGUE_CHOICE_EXPONENT_4 ? "exponent 4.0" : "exponent 6.4";
}
const char* damping_format_meaning(long format) {
  return format == DAMPING_RATIO_FORMAT ? "a damping ratio" : "Q";
}

const Question DURATION{"the duration"};
const Question FATIGUE_EXPONENT{"the fatigue exponent", "1 (4.0) and 2 (6.4)", exponent_meaning};
const Question DAMPING_FORMAT{"the damping format", "1 (damping ratio) and 2 (Q)",
                              damping_format_meaning};
const Question DAMPING_RATIO{"the damping ratio"};
const Question AMPLIFICATION_Q{"the amplification factor Q"};

// Every parameter is 0 from start-up until answered.
void note_if_ended(ReadResult result, Answers& answers, const Question& question,
                   const char* consequence = "it is taken as 0") {
  // Only an ended input is noted here. Any other outcome leaves the value as the read left it.
  if (result == ReadResult::end_of_input) answers.log().missing(question.name, consequence);
}

double ask_duration(Console& console, double held, Answers& answers) {
  console << " Enter duration (sec) \n";
  double duration = held;  // an answer that is not a number keeps it
  note_if_ended(answers.extract_double(duration, DURATION), answers, DURATION);
  // The check runs only when last_took_own_value is true, so a held duration passes through
  // unchecked.
  if (answers.last_took_own_value()) check_duration(duration, answers.log());
  return duration;
}

int ask_fatigue_choice(Console& console, Answers& answers) {
  console << " Select fatigue exponent \n" << " 1=4.0    2=6.4       \n";
  int choice = 0;
  const ReadResult result = answers.extract_int(choice, FATIGUE_EXPONENT);
  // Any outcome other than a read value, an ended input included, sets the choice to 0 whatever
  // extract_int left in it.
  if (result != ReadResult::value) choice = 0;
  note_if_ended(result, answers, FATIGUE_EXPONENT, "it is taken as 0, exponent 6.4");
  return choice;
}

long ask_damping_format(Console& console, Answers& answers) {
  console.print("\n Enter damping format. \n 1= damping ratio   2= Q \n");
  long format = 0;  // not a number: Q is asked for
  note_if_ended(answers.scan_long(format, DAMPING_FORMAT), answers, DAMPING_FORMAT,
                "Q is asked for");
  return format;
}

// The damping answer is read into the damping ratio, so an answer that is
// not a number leaves the ratio's value as the answer.
double ask_damping_value(Console& console, long format, double held, Answers& answers) {
  double answer = held;
  // Any format other than the ratio constant asks for Q, including 0 from a reply that is not a
  // number.
  const bool ratio = format == DAMPING_RATIO_FORMAT;
  // The question is chosen with the format, so an ended input is named after what was actually
  // asked.
  const Question& question = ratio ? DAMPING_RATIO : AMPLIFICATION_Q;
  console.print(ratio ? "\n Enter damping ratio (typically 0.05) "
                      : "\n Enter amplification factor Q (typically 10) ");
  note_if_ended(answers.scan_double(answer, question), answers, question);
  if (answers.last_took_own_value()) check_damping(ratio, answer, answers.log());
  return answer;
}

}  // namespace

void ask_analysis_parameters(Console& console, AnalysisParameters& params, Answers& answers) {
  // The held duration is passed in, so a reply that is not a number leaves it unchanged.
  params.duration = ask_duration(console, params.duration, answers);
  set_fatigue_choice(params, ask_fatigue_choice(console, answers));
  const long format = ask_damping_format(console, answers);
  // The format travels with the value, so set_damping can tell a ratio from a Q.
  set_damping(params, format,
              ask_damping_value(console, format, params.damping_ratio, answers));
  answers.finish();
}

}  // namespace kolmaren
