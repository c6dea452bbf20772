// The framing and request reading of the debug adapter, on bytes in memory:
// messages in pieces of every size, several in one piece, and the headers
// and bodies that must be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dap/DapFraming.h"
#include "dap/DapMessages.h"

namespace {

std::vector<std::string> Drain(FrameReader& reader, FrameReader::Status& last, std::string& error)
{
    std::vector<std::string> bodies;
    std::string body;
    while ((last = reader.Next(body, error)) == FrameReader::Status::Message)
        bodies.push_back(body);
    return bodies;
}

TEST(DapFraming, MessagesArriveWhateverThePiecesAre)
{
    const std::string a = R"({"seq":1,"type":"request","command":"initialize"})";
    const std::string b = R"({"seq":2,"type":"request","command":"threads","arguments":{"x":"é"}})";
    const std::string stream = FrameMessage(a) + "Content-Type: application/json\r\n" + FrameMessage(b).substr(0);
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(31), stream.size()}) {
        SCOPED_TRACE("piece size " + std::to_string(piece));
        FrameReader reader;
        std::vector<std::string> bodies;
        FrameReader::Status last = FrameReader::Status::NeedMore;
        std::string error;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Append(stream.data() + at, std::min(piece, stream.size() - at));
            for (std::string& body : Drain(reader, last, error))
                bodies.push_back(body);
            ASSERT_NE(last, FrameReader::Status::Broken) << error;
        }
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(bodies[0], a);
        EXPECT_EQ(bodies[1], b);
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

TEST(DapFraming, AnEmptyBodyIsAMessageAndAPartialOneWaits)
{
    FrameReader reader;
    const std::string stream = "Content-Length: 0\r\n\r\nContent-Length: 5\r\n\r\nab";
    reader.Append(stream.data(), stream.size());
    std::string body, error;
    ASSERT_EQ(reader.Next(body, error), FrameReader::Status::Message);
    EXPECT_EQ(body, "");
    EXPECT_EQ(reader.Next(body, error), FrameReader::Status::NeedMore);
    reader.Append("cde", 3);
    ASSERT_EQ(reader.Next(body, error), FrameReader::Status::Message);
    EXPECT_EQ(body, "abcde");
}

TEST(DapFraming, BrokenHeadersCloseTheStream)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"no Content-Length", "Content-Type: x\r\n\r\n{}"},
        {"not a number", "Content-Length: 12a\r\n\r\n"},
        {"negative", "Content-Length: -1\r\n\r\n"},
        {"empty value", "Content-Length:\r\n\r\n"},
        {"oversize", "Content-Length: " + std::to_string(FrameReader::kMaxBodyBytes + 1) + "\r\n\r\n"},
        {"huge", "Content-Length: 99999999999999999999\r\n\r\n"},
        {"given twice", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"},
        {"line without colon", "Content-Length 2\r\n\r\n{}"},
        {"endless header", std::string(FrameReader::kMaxHeaderBytes + 10, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        reader.Append(c.bytes.data(), c.bytes.size());
        std::string body, error;
        EXPECT_EQ(reader.Next(body, error), FrameReader::Status::Broken);
        EXPECT_FALSE(error.empty());
    }
}

// A body shorter or longer than its Content-Length: what was out of step is
// dropped and said, and the reader is in step again at the next header,
// whatever pieces the bytes come in.
TEST(DapFraming, ABodyOutOfStepIsDroppedUpToTheNextHeader)
{
    const std::string good = "{\"seq\":2}";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;  // bodies, "-" for a drop
    };
    const std::vector<Case> cases = {
        {"short body",
         "Content-Length: 40\r\n\r\n{\"seq\":1}" + FrameMessage(good) + std::string(30, ' '),
         {"-", good}},
        {"long body", "Content-Length: 5\r\n\r\n{\"seq\":1}" + FrameMessage(good), {"{\"seq", "-", good}},
        {"header in any case",
         "Content-Length: 40\r\n\r\n{}content-length: 2\r\n\r\n{}" + std::string(30, ' '),
         {"-", "{}"}},
        // Inside a JSON string the field's name is text, not a header.
        {"name in a string",
         FrameMessage("{\"x\":\"Content-Length: 5\"}") + FrameMessage(good),
         {"{\"x\":\"Content-Length: 5\"}", good}},
    };
    for (const Case& c : cases) {
        for (size_t piece : {c.bytes.size(), size_t(1), size_t(7)}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            FrameReader reader;
            std::vector<std::string> got;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                reader.Append(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
                std::string body, error;
                for (FrameReader::Status s; (s = reader.Next(body, error)) != FrameReader::Status::NeedMore;) {
                    ASSERT_NE(s, FrameReader::Status::Broken) << error;
                    if (s == FrameReader::Status::Skipped) {
                        EXPECT_NE(error.find("Content-Length"), std::string::npos) << error;
                    }
                    got.push_back(s == FrameReader::Status::Skipped ? "-" : body);
                }
            }
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(DapMessages, OnlyWellFormedRequestsPass)
{
    struct Case {
        const char* body;
        bool ok;
        int64_t seq;  // answered with this sequence number
    };
    const Case cases[] = {
        {R"({"seq":3,"type":"request","command":"threads"})", true, 3},
        {R"({"seq":4,"type":"request","command":"launch","arguments":null})", true, 4},
        {R"({"seq":5,"type":"request","command":"x","arguments":[1]})", false, 5},
        {R"({"seq":6,"type":"response","command":"x"})", false, 6},
        {R"({"seq":"7","type":"request","command":"x"})", false, 0},
        {R"({"seq":8,"type":"request","command":""})", false, 8},
        {R"({"seq":9,"type":"request","command":7})", false, 9},
        {R"([1,2,3])", false, 0},
        {R"({"seq":1,"type":"request","command":"threads")", false, 0},
        {"", false, 0},
        {"\xff\xfe", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        DapRequest request;
        std::string error;
        EXPECT_EQ(ParseRequest(c.body, request, error), c.ok);
        EXPECT_EQ(request.seq, c.seq);
        EXPECT_EQ(error.empty(), c.ok);
    }
}

TEST(DapMessages, FieldsOfTheWrongTypeReadAsAbsent)
{
    const Json args = Json::parse(R"({"line":"12","count":5,"big":18446744073709551615,"flag":1,"name":["a"]})");
    EXPECT_FALSE(IntField(args, "line"));
    EXPECT_EQ(IntField(args, "count"), 5);
    EXPECT_FALSE(IntField(args, "big"));
    EXPECT_TRUE(BoolField(args, "flag", true));
    EXPECT_FALSE(StringField(args, "name"));
    EXPECT_EQ(ArrayField(args, "name")->size(), 1u);
    EXPECT_EQ(ObjectField(args, "name"), nullptr);
    EXPECT_FALSE(IntField(Json::array(), "line"));
}

TEST(DapMessages, ProgramBytesAreWrittenAsText)
{
    // A program sends any byte; each becomes one character and the message
    // stays valid JSON.
    const std::string bytes("ok\x80\xff\r\n", 6);
    const std::string text = DumpMessage({{"output", Latin1ToUtf8(bytes)}});
    const Json back = Json::parse(text);
    EXPECT_EQ(back["output"].get<std::string>(), "ok\xc2\x80\xc3\xbf\r\n");
    // Bytes that are not UTF-8 are replaced rather than refused.
    EXPECT_NO_THROW(DumpMessage({{"output", std::string("\xff", 1)}}));
}

}  // namespace
