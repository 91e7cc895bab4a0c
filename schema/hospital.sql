/* quorPBX database schema (Firebird 3, dialect 3, UTF8). Created by quorpbx-createdb. */

CREATE TABLE INICONFIG (
  AFILENAME VARCHAR(64) NOT NULL,
  ATOPIC    VARCHAR(128) NOT NULL,
  AKEY      VARCHAR(128) NOT NULL,
  AVALUE    VARCHAR(8000)
);
COMMIT;
