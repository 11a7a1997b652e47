// The query texts of the live reader's steps 10-16, byte for byte as the reader's definition gives them (runs of
// blanks and trailing blanks included). The unique constraints' segment query binds the index name where the
// definition splices it. Kept by hand: no golden update rewrites it.
#include <gtest/gtest.h>

#include <map>

#include "live/IBDBExtract.h"

using namespace varenta;

namespace {

// clang-format off
const std::pair<const char*, const char*> kKeyTexts[] = {
    {"unique constraints",
     "Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, I.Rdb$Index_Type from Rdb$Relation_Constraints C left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name where C.Rdb$Constraint_Type='UNIQUE' order by C.Rdb$Constraint_Name"},
    {"unique segments",
     "select * from Rdb$Index_Segments\nwhere Rdb$Index_Name=:INDEX_NAME\nOrder By Rdb$Field_Position"},
    {"primary keys",
     "Select C.*, I.Rdb$Index_Type\nfrom Rdb$Relation_Constraints C\nLeft Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name\nwhere C.Rdb$Constraint_Type='PRIMARY KEY'\nOrder by C.rdb$relation_name"},
    {"primary key segments",
     "Select * from Rdb$index_segments\nwhere rdb$index_name=:INDEX\nOrder By rdb$field_position"},
    {"foreign keys",
     "Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name FK_RELATION_NAME, C.rdb$index_name FK_INDEX_NAME, R.rdb$UPDATE_RULE, R.rdb$DELETE_RULE, I2.rdb$relation_name PK_RELATION_NAME, I2.RDB$Index_Name PK_INDEX_NAME, I1.RDB$Index_Type FK_INDEX_TYPE, I2.RDB$Index_Type PK_INDEX_TYPE from Rdb$Relation_Constraints C, rdb$ref_constraints R, rdb$indices I1, rdb$indices I2 where C.Rdb$Constraint_Type='FOREIGN KEY' and I1.Rdb$index_name = C.Rdb$index_name and I2.Rdb$index_name=I1.Rdb$foreign_key and R.rdb$constraint_name=C.rdb$constraint_name Order by C.rdb$relation_name, C.rdb$constraint_name "},
    {"foreign key segments",
     "Select * from Rdb$index_segments\nwhere rdb$index_name = :INDEX_NAME\nOrder By rdb$field_position"},
    {"referenced fields",
     "Select S.Rdb$field_name\nfrom rdb$indices I1, Rdb$indices I2, Rdb$index_segments S\nwhere I1.rdb$Index_name = :INDEX_NAME\nand I2.rdb$Index_name=I1.rdb$foreign_key\nand S.rdb$Index_name=I2.rdb$Index_name\norder by S.rdb$field_position"},
    {"check constraints",
     "select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, T.Rdb$Trigger_Source, T.Rdb$Relation_Name from Rdb$Check_Constraints C, Rdb$Triggers T where T.Rdb$Trigger_Name=C.Rdb$Trigger_Name and T.Rdb$Trigger_Type=1 Order by C.Rdb$Constraint_Name "},
    {"roles",
     "Select * from RDB$Roles R\nOrder By R.Rdb$Role_Name"},
    {"grant relations",
     "SELECT Rdb$Relation_Name FROM RDB$RELATIONS WHERE   RDB$SECURITY_CLASS STARTING WITH 'SQL$' ORDER BY RDB$RELATION_NAME"},
    {"table privileges",
     "SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME,        PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE, PRV.RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES PRV, RDB$RELATIONS REL WHERE   PRV.RDB$RELATION_NAME = :METAOBJECT AND   REL.RDB$RELATION_NAME = :METAOBJECT AND   PRV.RDB$PRIVILEGE <> 'M' AND   REL.RDB$OWNER_NAME <> PRV.RDB$USER ORDER BY  PRV.RDB$USER, PRV.RDB$FIELD_NAME, PRV.RDB$GRANT_OPTION"},
    {"procedure privileges",
     "SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME,        PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE, PRV.RDB$RELATION_NAME, PRV.RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES PRV, RDB$PROCEDURES PRC where   PRV.RDB$OBJECT_TYPE = 5 AND   PRV.RDB$RELATION_NAME = :METAOBJECT AND   PRC.RDB$PROCEDURE_NAME = :METAOBJECT AND   PRV.RDB$PRIVILEGE = 'X' AND   PRC.RDB$OWNER_NAME <> PRV.RDB$USER ORDER BY PRV.RDB$USER, PRV.RDB$FIELD_NAME, PRV.RDB$GRANT_OPTION"},
    {"role grants",
     "SELECT * FROM RDB$USER_PRIVILEGES WHERE   RDB$OBJECT_TYPE = 13 AND   RDB$USER_TYPE = 8  AND   RDB$RELATION_NAME = :METAOBJECT AND   RDB$PRIVILEGE = 'M' ORDER BY RDB$USER"},
    {"role memberships",
     "SELECT RDB$USER, RDB$GRANT_OPTION, RDB$RELATION_NAME, RDB$USER_TYPE, RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES WHERE   RDB$OBJECT_TYPE = 13 AND   RDB$USER_TYPE = 8 AND   RDB$PRIVILEGE = 'M' ORDER BY  RDB$RELATION_NAME, RDB$USER"},
    {"grant procedures",
     "select Rdb$Procedure_Name from RDB$PROCEDURES Order BY RDB$PROCEDURE_NAME"},
    {"trigger constraint",
     "select RC.Rdb$Constraint_Name\n from rdb$check_constraints c,\nrdb$relation_constraints RC\nwhere c.rdb$trigger_Name=:NAME\nand RC.rdb$constraint_name=C.rdb$constraint_name\nand RC.rdb$constraint_type='FOREIGN KEY' "},
};

// The text used from ODS 10 on: the view name comes from a correlated subquery with Min, so each
// dependency row appears once even when a view has several rows in rdb$view_relations, where the
// left join of the ODS 9 text gives one row per matching view relation.
const char* const kDependencies12 =
    " select D.*,\n (Select Min(v.rdb$view_name)\n from rdb$view_relations v where d.rdb$depended_on_type=0\n and v.rdb$view_name=d.rdb$depended_on_name) RDB$VIEW_NAME,\n f.rdb$relation_name relation_name,\n f.rdb$field_name field_name\n from rdb$dependencies d\n left Join rdb$relation_fields f on d.rdb$dependent_type=3\n and f.rdb$field_source=d.rdb$dependent_name";
// The ODS 9 text, with a left join on rdb$view_relations in place of the subquery and a two-blank
// indent on every line, the first included.
const char* const kDependencies9 =
    "  select D.*, V.RDB$VIEW_NAME, f.rdb$relation_name relation_name, f.rdb$field_name field_name\n  from rdb$dependencies d\n  left join rdb$view_relations v on d.rdb$depended_on_type = 0\n  and v.rdb$view_name=d.rdb$depended_on_name\n  left Join rdb$relation_fields f on d.rdb$dependent_type=3\n  and f.rdb$field_source=d.rdb$dependent_name";
// clang-format on

TEST(LiveQueryTexts, StepsTenToSixteenMatchTheirDefinitionByteForByte) {
    // ODS 12 and 10 take the later dependencies text and 9 the earlier one, so both sides of the
    // split at 10 are checked, while the key texts must be the same for all three.
    for (const int ods : {12, 10, 9}) {
        // Rebuilt for each ODS, so no name found for one ODS can satisfy another's checks.
        std::map<std::string, std::string> texts;
        // QueryTexts gives name and text pairs; a name given twice keeps its last text in the map.
        for (const auto& [name, text] : TIBDBExtract::QueryTexts(ods)) texts[name] = text;
        for (const auto& [name, text] : kKeyTexts) {
            // Stops at the first missing name, before operator[] below would insert an empty text
            // for it and report a plain mismatch instead.
            ASSERT_TRUE(texts.count(name)) << name;
            // Whitespace counts: the runs of blanks after commas and WHERE, the trailing blank of
            // several texts and every newline must all match.
            EXPECT_EQ(texts[name], text) << "ODS " << ods << ": " << name;
        }
        // If the reader gives no dependencies entry, operator[] yields an empty text and the
        // comparison fails.
        EXPECT_EQ(texts["dependencies"], ods >= 10 ? kDependencies12 : kDependencies9) << ods;
    }
}

} // namespace
